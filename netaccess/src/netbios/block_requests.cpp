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

constexpr std::uint16_t kReadBlock = 0x03;
constexpr std::uint16_t kWriteBlock = 0x04;
constexpr std::uint16_t kWriteGlobalFlash = 0x17;
constexpr std::uint16_t kReadDWord = 0x22;
constexpr std::uint16_t kReadDWords = 0x24;
constexpr std::uint16_t kReadArbiter = 0x1B;
constexpr std::uint16_t kWriteArbiter = 0x10;
constexpr std::size_t kMaxDWords = 364;
constexpr std::size_t kMaxArbiterWrite = 1460;
constexpr std::int32_t kDWordStatusResult = -10100;
constexpr std::uint16_t kAckPreset = 0xAAAA;
constexpr std::int32_t kFlashWriteRefused = -2311;

std::uint16_t u16(std::size_t value) { return static_cast<std::uint16_t>(value); }

}  // namespace

std::int32_t readBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address, std::uint16_t* buffer,
                       std::uint32_t words) {
    if (words == 0) return 0;
    if (buffer == nullptr) return ETHER_ERR_NULLARG;
    for (std::size_t done = 0; done < words;) {
        const std::size_t count = chunkElements(buffer + done, words - done, kMaxRequestWords, 2, true);
        const std::uint8_t code = exchange(p, session, addressed(kReadBlock, address + static_cast<std::uint32_t>(done), u16(count)),
                                           nullptr, 0, buffer + done, u16(count * 2));
        if (code != 0) return code;
        done += count;
    }
    return 0;
}

std::int32_t writeBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                        const std::uint16_t* data, std::uint32_t words) {
    if (words == 0) return 0;
    if (data == nullptr) return ETHER_ERR_NULLARG;
    for (std::size_t done = 0; done < words;) {
        const std::size_t count = chunkElements(data + done, words - done, kMaxRequestWords, 2, false);
        const auto frame = addressed(kWriteBlock, address + static_cast<std::uint32_t>(done), u16(count));
        if (const std::uint8_t code = sendFrame(p, session, frame, data + done, u16(count * 2)); code != 0) {
            return code;
        }
        done += count;
    }
    return 0;
}

std::int32_t writeGlobalFlash(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                              const std::uint16_t* data, std::uint32_t words) {
    if (words == 0) return 0;
    if (data == nullptr) return ETHER_ERR_NULLARG;
    std::int32_t result = 0;
    for (std::size_t done = 0; done < words;) {
        const std::size_t count = chunkElements(data + done, words - done, kMaxRequestWords, 2, false);
        const auto frame = addressed(kWriteGlobalFlash, address + static_cast<std::uint32_t>(done), u16(count));
        if (const std::uint8_t code = sendFrame(p, session, frame, data + done, u16(count * 2)); code != 0) {
            return code;
        }
        std::uint8_t answer[2] = {kAckPreset & 0xFF, kAckPreset >> 8};
        const std::uint8_t code = receiveWhole(p, session, answer, sizeof answer);
        if (code == kTimedOut) return ETHER_ERR_ARG;
        if (code != 0) return code;
        const std::uint16_t value = wordAt(answer);
        if (value == 1) return kFlashWriteRefused;
        if (value == 2 || value == 3) return ETHER_ERR_FLASH;
        result = static_cast<std::int16_t>(value);
        if (result != 0) return result;
        done += count;
    }
    return result;
}

std::int32_t readDWordBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                            std::uint32_t* buffer, std::uint32_t count) {
    if (count == 0) return 0;
    if (buffer == nullptr) return ETHER_ERR_NULLARG;
    const std::uint16_t code = count == 1 ? kReadDWord : kReadDWords;
    std::vector<std::uint8_t> reply;
    bool statusSeen = false;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = chunkElements(buffer + done, count - done, kMaxDWords, 4, true);
        reply.assign(2 + n * 4, 0);
        // Double words sit at two word addresses each.
        const auto frame = addressed(code, address + static_cast<std::uint32_t>(done * 2), u16(n));
        if (const std::uint8_t r = exchange(p, session, frame, nullptr, 0, reply.data(), u16(reply.size())); r != 0) {
            return r;
        }
        if (wordAt(reply.data()) != 0) statusSeen = true;
        std::memcpy(buffer + done, reply.data() + 2, n * 4);
        done += n;
    }
    return statusSeen ? kDWordStatusResult : 0;
}

std::int32_t readArbiterBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                              std::uint8_t* buffer, std::uint32_t bytes) {
    if (bytes == 0) return 0;
    if (buffer == nullptr) return ETHER_ERR_NULLARG;
    std::vector<std::uint8_t> reply;
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t n = chunkElements(buffer + done, bytes - done, kMaxRequestWords, 1, true);
        reply.assign(n * 2, 0);
        const auto frame = addressed(kReadArbiter, address + static_cast<std::uint32_t>(done), u16(n));
        if (const std::uint8_t r = exchange(p, session, frame, nullptr, 0, reply.data(), u16(reply.size())); r != 0) {
            return r;
        }
        for (std::size_t i = 0; i < n; ++i) buffer[done + i] = reply[2 * i];  // the low byte of each word
        done += n;
    }
    return 0;
}

std::int32_t writeArbiterBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                               const std::uint8_t* data, std::uint32_t bytes) {
    if (bytes == 0) return 0;
    if (data == nullptr) return ETHER_ERR_NULLARG;
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t n = chunkElements(data + done, bytes - done, kMaxArbiterWrite, 1, true);
        const auto frame = addressed(kWriteArbiter, address + static_cast<std::uint32_t>(done), u16(n));
        if (const std::uint8_t r = sendFrame(p, session, frame, data + done, u16(n)); r != 0) return r;
        done += n;
    }
    return 0;
}

}  // namespace netvan::nb
