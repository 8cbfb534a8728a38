// The request frame sent on a NetBIOS session (four little-endian 16-bit
// words: code and three parameters, then the data in a chained send) and the
// rules for receiving replies.
#pragma once

#include <cstdint>

#include "netbios/ncb_primitives.h"

namespace netvan::nb {

inline constexpr std::uint8_t kTimedOut = NRC_CMDTMO;
inline constexpr std::uint8_t kIncomplete = NRC_INCOMP;
inline constexpr int kReplyAttempts = 3;

struct RequestFrame {
    std::uint16_t code = 0;
    std::uint16_t parameter1 = 0;  // usually the low 16 bits of a word address
    std::uint16_t parameter2 = 0;  // usually the high 16 bits
    std::uint16_t parameter3 = 0;  // usually a count
};

// A frame with the low and high halves of `address`.
RequestFrame addressed(std::uint16_t code, std::uint32_t address, std::uint16_t count);

// Sends the frame alone (plain send) or with its data (chained send).
std::uint8_t sendFrame(const NcbPrimitives& primitives, std::uint8_t session, const RequestFrame& frame,
                       const void* data = nullptr, std::uint16_t dataBytes = 0);

// Receives into `buffer`, repeating while the receive times out, at most
// `attempts` times; the last return code. `received` is what arrived.
std::uint8_t receiveReply(const NcbPrimitives& primitives, std::uint8_t session, void* buffer,
                          std::uint16_t length, std::uint16_t& received, int attempts = kReplyAttempts);

// A reply of exactly `length` bytes: a shorter one is reported as message
// incomplete (6), so the caller never takes stale bytes for the device's.
std::uint8_t receiveWhole(const NcbPrimitives& primitives, std::uint8_t session, void* buffer,
                          std::uint16_t length, int attempts = kReplyAttempts);

// Send, then (when `reply` is not null) receive the whole reply; the first
// non-zero return code.
std::uint8_t exchange(const NcbPrimitives& primitives, std::uint8_t session, const RequestFrame& frame,
                      const void* data, std::uint16_t dataBytes, void* reply, std::uint16_t replyBytes,
                      int attempts = kReplyAttempts);

// The 16-bit little-endian word at `at`.
inline std::uint16_t wordAt(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

}  // namespace netvan::nb
