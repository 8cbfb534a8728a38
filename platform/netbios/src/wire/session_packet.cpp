/*
 * Reads and writes the 4-byte session header, and builds and parses the session request body.
 * buildSessionRequest writes the names first and fills in the header last, once the body length is
 * known.
 */
#include "session_packet.h"

namespace kvt::netbios {

std::optional<SessionHeader> parseSessionHeader(std::span<const std::uint8_t, 4> bytes) {
    // Only the lowest flag bit is allowed, because it carries the 17th length bit.
    if ((bytes[1] & 0xFE) != 0) return std::nullopt;
    SessionHeader header;
    header.type = bytes[0];
    // For example, bytes 00 01 00 10 give a length of 0x10010, which is 65552.
    header.length = (static_cast<std::uint32_t>(bytes[1] & 1) << 16) | (bytes[2] << 8) | bytes[3];
    return header;
}

void putSessionHeader(std::uint8_t* out, std::uint8_t type, std::uint32_t length) {
    out[0] = type;
    // Only 17 bits of the length are written, so callers must keep it within ss::MaxLength.
    out[1] = static_cast<std::uint8_t>((length >> 16) & 1);
    out[2] = static_cast<std::uint8_t>(length >> 8);
    out[3] = static_cast<std::uint8_t>(length);
}

std::optional<SessionRequest> parseSessionRequest(std::span<const std::uint8_t> body) {
    // Names here are never compressed: a pointer would point outside the body.
    const auto called = parseEncodedName(body, 0);
    if (!called) return std::nullopt;
    // The calling name starts where the called name ended; any bytes after it are ignored.
    const auto calling = parseEncodedName(body, called->next);
    if (!calling) return std::nullopt;
    return SessionRequest{called->name, calling->name};
}

std::vector<std::uint8_t> buildSessionRequest(const SessionRequest& request) {
    // Four bytes are reserved for the header, which is written last. Two names without scope make
    // a body of 68 bytes.
    std::vector<std::uint8_t> out(4);
    appendEncodedName(out, request.called);
    appendEncodedName(out, request.calling);
    putSessionHeader(out.data(), ss::Request, static_cast<std::uint32_t>(out.size() - 4));
    return out;
}

}  // namespace kvt::netbios
