/*
 * Encodes the four-word request header and sends it through NcbPrimitives, with or without data,
 * and receives replies with a bounded number of timed-out retries. exchange chains sendFrame and
 * receiveWhole; receiveWhole wraps receiveReply and adds the exact-length rule. Every function
 * returns a NetBIOS return code byte.
 */
#include "netbios/request_frame.h"

#include <array>

namespace netvan::nb {

namespace {

// Writes the low byte first, to match the little-endian words of the frame.
void putWord(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// Address 0x00012345 becomes parameter1 0x2345 and parameter2 0x0001.
RequestFrame addressed(std::uint16_t code, std::uint32_t address, std::uint16_t count) {
    return RequestFrame{code, static_cast<std::uint16_t>(address & 0xFFFF), static_cast<std::uint16_t>(address >> 16),
                        count};
}

std::uint8_t sendFrame(const NcbPrimitives& primitives, std::uint8_t session, const RequestFrame& frame,
                       const void* data, std::uint16_t dataBytes) {
    std::array<std::uint8_t, 8> bytes{};
    putWord(&bytes[0], frame.code);
    putWord(&bytes[2], frame.parameter1);
    putWord(&bytes[4], frame.parameter2);
    putWord(&bytes[6], frame.parameter3);
    // A null pointer or a zero length sends the 8-byte header alone, so no data pointer is passed.
    if (data == nullptr || dataBytes == 0) return primitives.send(session, bytes.data(), bytes.size());
    return primitives.chainSend(session, bytes.data(), bytes.size(), data, dataBytes);
}

std::uint8_t receiveReply(const NcbPrimitives& primitives, std::uint8_t session, void* buffer,
                          std::uint16_t length, std::uint16_t& received, int attempts) {
    std::uint8_t code = kTimedOut;
    received = 0;
    // Stops at the first code other than a timeout. With attempts of 0 or less, receive is never
    // called and the result is kTimedOut with received 0.
    for (int attempt = 0; attempt < attempts && code == kTimedOut; ++attempt) {
        code = primitives.receive(session, buffer, length, received);
    }
    return code;
}

std::uint8_t receiveWhole(const NcbPrimitives& primitives, std::uint8_t session, void* buffer,
                          std::uint16_t length, int attempts) {
    std::uint16_t received = 0;
    const std::uint8_t code = receiveReply(primitives, session, buffer, length, received, attempts);
    // Only a good return with a short count becomes incomplete; every error code passes through
    // unchanged.
    if (code == NRC_GOODRET && received < length) return kIncomplete;
    return code;
}

std::uint8_t exchange(const NcbPrimitives& primitives, std::uint8_t session, const RequestFrame& frame,
                      const void* data, std::uint16_t dataBytes, void* reply, std::uint16_t replyBytes,
                      int attempts) {
    if (const std::uint8_t sent = sendFrame(primitives, session, frame, data, dataBytes); sent != NRC_GOODRET) {
        return sent;
    }
    // A null reply makes this a send-only request that succeeds once the send does.
    if (reply == nullptr) return NRC_GOODRET;
    return receiveWhole(primitives, session, reply, replyBytes, attempts);
}

}  // namespace netvan::nb
