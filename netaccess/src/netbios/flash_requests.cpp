// The program flash over the session: read, write with acknowledges, sector
// erase and flash detection. Only the low 16 bits of a word address are sent.
// Acknowledge words are pre-set to 0xAAAA so that a missing answer never reads
// as success.
#include <netvan20_codes.h>

#include "netbios/block_chunks.h"
#include "netbios/request_frame.h"
#include "netbios/session_requests.h"

namespace netvan::nb {

namespace {

constexpr std::uint16_t kFlashRead = 0x09;
constexpr std::uint16_t kWriteFlash = 0x0A;
constexpr std::uint16_t kSectorErase = 0x0B;
constexpr std::uint16_t kFlashDetekt = 0x0C;
constexpr std::uint16_t kAckPreset = 0xAAAA;
constexpr std::uint16_t kFlashPresent = 1;
constexpr std::int32_t kNotAcknowledged = -2311;
constexpr std::int32_t kNoFlash = 1;

RequestFrame flashFrame(std::uint16_t code, std::uint32_t address, std::size_t count) {
    return RequestFrame{code, static_cast<std::uint16_t>(address & 0xFFFF), 0, static_cast<std::uint16_t>(count)};
}

// Sends `frame` (with data) and receives a 2-byte answer; `answer` keeps the
// preset when none arrives.
std::uint8_t acknowledged(const NcbPrimitives& p, std::uint8_t session, const RequestFrame& frame, const void* data,
                          std::uint16_t dataBytes, std::uint16_t& answer) {
    answer = kAckPreset;
    if (const std::uint8_t sent = sendFrame(p, session, frame, data, dataBytes); sent != 0) return sent;
    std::uint8_t bytes[2] = {kAckPreset & 0xFF, kAckPreset >> 8};
    const std::uint8_t code = receiveWhole(p, session, bytes, sizeof bytes);
    if (code == 0) answer = wordAt(bytes);
    return code;
}

}  // namespace

std::int32_t flashRead(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address, std::uint16_t* buffer,
                       std::uint32_t words) {
    if (words == 0) return 0;
    if (buffer == nullptr) return ETHER_ERR_NULLARG;
    return forEachChunk(buffer, words, kMaxRequestWords, false, [&](std::size_t done, std::size_t n) -> std::int32_t {
        const auto frame = flashFrame(kFlashRead, address + static_cast<std::uint32_t>(done), n);
        return exchange(p, session, frame, nullptr, 0, buffer + done, static_cast<std::uint16_t>(n * 2));
    });
}

std::int32_t writeFlash(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                        const std::uint16_t* data, std::uint32_t words) {
    if (words == 0) return 0;
    if (data == nullptr) return ETHER_ERR_NULLARG;
    return forEachChunk(data, words, kMaxRequestWords, false, [&](std::size_t done, std::size_t n) -> std::int32_t {
        const auto frame = flashFrame(kWriteFlash, address + static_cast<std::uint32_t>(done), n);
        std::uint16_t answer = kAckPreset;
        const std::uint8_t code =
            acknowledged(p, session, frame, data + done, static_cast<std::uint16_t>(n * 2), answer);
        // A failed send or a broken session: its code; an acknowledge that
        // never came or is not 0: not written.
        if (code != 0 && code != kTimedOut && code != kIncomplete) return code;
        return answer == 0 ? 0 : kNotAcknowledged;
    });
}

std::int32_t sectorErase(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address) {
    std::uint16_t answer = kAckPreset;
    const std::uint8_t code = acknowledged(p, session, flashFrame(kSectorErase, address, 0), nullptr, 0, answer);
    return code == 0 && answer == 0 ? 0 : ETHER_ERR_FLASH;
}

std::int32_t flashDetekt(const NcbPrimitives& p, std::uint8_t session) {
    std::uint16_t answer = kAckPreset;
    const std::uint8_t code = acknowledged(p, session, RequestFrame{kFlashDetekt}, nullptr, 0, answer);
    return code == 0 && answer == kFlashPresent ? 0 : kNoFlash;
}

}  // namespace netvan::nb
