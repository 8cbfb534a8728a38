// Block transfers: requests of at most 730 words (364 double words, 730 or
// 1460 arbiter bytes), cut at 64 KiB boundaries of the caller's buffer where
// the transfer asks for it; the first failing chunk ends the transfer.
#include <netvan20_codes.h>

#include <cstring>
#include <vector>

#include "netbios/block_chunks.h"
#include "netbios/request_frame.h"
#include "netbios/session_requests.h"

namespace netvan::nb {

namespace {

// Request codes given to addressed together with each chunk's address and element count.
constexpr std::uint16_t kReadBlock = 0x03;
constexpr std::uint16_t kWriteBlock = 0x04;
constexpr std::uint16_t kWriteGlobalFlash = 0x17;
constexpr std::uint16_t kReadDWord = 0x22;
constexpr std::uint16_t kReadDWords = 0x24;
constexpr std::uint16_t kReadArbiter = 0x1B;
constexpr std::uint16_t kWriteArbiter = 0x10;
// 364 double words make 1456 data bytes; with the 2-byte status word, a reply takes 1458 bytes.
constexpr std::size_t kMaxDWords = 364;
// An arbiter write sends one byte per element, so a chunk carries up to 1460 bytes.
constexpr std::size_t kMaxArbiterWrite = 1460;
// Returned after every chunk is read, when any chunk's status word was non-zero.
constexpr std::int32_t kDWordStatusResult = -10100;
// Answer bytes that the receive does not fill read as 0xAAAA, which globalFlashResult passes on
// sign-extended as -21846.
constexpr std::uint16_t kAckPreset = 0xAAAA;
constexpr std::int32_t kFlashWriteRefused = -2311;

std::uint16_t u16(std::size_t value) { return static_cast<std::uint16_t>(value); }
std::uint32_t u32(std::size_t value) { return static_cast<std::uint32_t>(value); }

// The acknowledge of a global flash write: 0 goes on.
std::int32_t globalFlashResult(std::uint8_t code, const std::uint8_t (&answer)[2]) {
    // A timed-out receive is reported as ETHER_ERR_ARG; any other receive failure passes its own
    // code.
    if (code == kTimedOut) return ETHER_ERR_ARG;
    if (code != 0) return code;
    const std::uint16_t value = wordAt(answer);
    if (value == 1) return kFlashWriteRefused;
    if (value == 2 || value == 3) return ETHER_ERR_FLASH;
    // Any other answer is sign-extended; 0 lets the next chunk go.
    return static_cast<std::int16_t>(value);
}

}  // namespace

std::int32_t readBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address, std::uint16_t* buffer,
                       std::uint32_t words) {
    // Zero words succeed before the null check, so a null buffer is accepted in that case.
    if (words == 0) return 0;
    if (buffer == nullptr) return ETHER_ERR_NULLARG;
    // Reads are cut at 64 KiB boundaries of `buffer`. At an address whose low 16 bits are 0xFFF0,
    // 16 bytes remain, so the chunk is 8 words and the next chunk starts on the boundary.
    return forEachChunk(buffer, words, kMaxRequestWords, true, [&](std::size_t done, std::size_t n) -> std::int32_t {
        // Block addresses count words, so the address advances by the words done; a reply of n
        // words is n*2 bytes.
        return exchange(p, session, addressed(kReadBlock, address + u32(done), u16(n)), nullptr, 0, buffer + done,
                        u16(n * 2));
    });
}

std::int32_t writeBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                        const std::uint16_t* data, std::uint32_t words) {
    if (words == 0) return 0;
    if (data == nullptr) return ETHER_ERR_NULLARG;
    // Writes go in chunks of up to 730 words, with no boundary cut.
    return forEachChunk(data, words, kMaxRequestWords, false, [&](std::size_t done, std::size_t n) -> std::int32_t {
        return sendFrame(p, session, addressed(kWriteBlock, address + u32(done), u16(n)), data + done, u16(n * 2));
    });
}

std::int32_t writeGlobalFlash(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                              const std::uint16_t* data, std::uint32_t words) {
    if (words == 0) return 0;
    if (data == nullptr) return ETHER_ERR_NULLARG;
    return forEachChunk(data, words, kMaxRequestWords, false, [&](std::size_t done, std::size_t n) -> std::int32_t {
        const auto frame = addressed(kWriteGlobalFlash, address + u32(done), u16(n));
        // Each chunk waits for its acknowledge, and only 0 lets the next chunk be sent.
        if (const std::uint8_t code = sendFrame(p, session, frame, data + done, u16(n * 2)); code != 0) return code;
        std::uint8_t answer[2] = {kAckPreset & 0xFF, kAckPreset >> 8};
        return globalFlashResult(receiveWhole(p, session, answer, sizeof answer), answer);
    });
}

std::int32_t readDWordBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                            std::uint32_t* buffer, std::uint32_t count) {
    if (count == 0) return 0;
    if (buffer == nullptr) return ETHER_ERR_NULLARG;
    // Chosen once for the whole transfer: 365 double words use 0x24 for both chunks, although the
    // second holds only one.
    const std::uint16_t code = count == 1 ? kReadDWord : kReadDWords;
    std::vector<std::uint8_t> reply;
    bool statusSeen = false;
    const std::int32_t result =
        forEachChunk(buffer, count, kMaxDWords, true, [&](std::size_t done, std::size_t n) -> std::int32_t {
            // Two status bytes, then four bytes per double word.
            reply.assign(2 + n * 4, 0);
            // Double words sit at two word addresses each.
            const auto frame = addressed(code, address + u32(done * 2), u16(n));
            const std::uint8_t r = exchange(p, session, frame, nullptr, 0, reply.data(), u16(reply.size()));
            if (r != 0) return r;
            // A non-zero status does not stop the read; it is only remembered for the result.
            statusSeen = statusSeen || wordAt(reply.data()) != 0;
            std::memcpy(buffer + done, reply.data() + 2, n * 4);
            return 0;
        });
    if (result != 0) return result;
    return statusSeen ? kDWordStatusResult : 0;
}

std::int32_t readArbiterBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                              std::uint8_t* buffer, std::uint32_t bytes) {
    if (bytes == 0) return 0;
    if (buffer == nullptr) return ETHER_ERR_NULLARG;
    std::vector<std::uint8_t> reply;
    // Up to 730 bytes per request; each byte comes back in the low byte of a reply word, so the
    // reply is n*2 bytes.
    return forEachChunk(buffer, bytes, kMaxRequestWords, true, [&](std::size_t done, std::size_t n) -> std::int32_t {
        reply.assign(n * 2, 0);
        const auto frame = addressed(kReadArbiter, address + u32(done), u16(n));
        if (const std::uint8_t r = exchange(p, session, frame, nullptr, 0, reply.data(), u16(reply.size())); r != 0) {
            return r;
        }
        for (std::size_t i = 0; i < n; ++i) buffer[done + i] = reply[2 * i];  // the low byte of each word
        return 0;
    });
}

std::int32_t writeArbiterBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                               const std::uint8_t* data, std::uint32_t bytes) {
    if (bytes == 0) return 0;
    if (data == nullptr) return ETHER_ERR_NULLARG;
    // With one-byte elements the boundary cut is exact: a chunk ends on the 64 KiB boundary of
    // `data`.
    return forEachChunk(data, bytes, kMaxArbiterWrite, true, [&](std::size_t done, std::size_t n) -> std::int32_t {
        return sendFrame(p, session, addressed(kWriteArbiter, address + u32(done), u16(n)), data + done, u16(n));
    });
}

}  // namespace netvan::nb
