// Session service packets (TCP 139): the 4-byte header (type, flags with the
// length extension bit, 16 more length bits) and the session request with
// the called and calling names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "nbt_names.h"

namespace kvt::netbios {

namespace ss {
constexpr std::uint8_t Message = 0x00, Request = 0x81, Positive = 0x82, Negative = 0x83, Retarget = 0x84,
                       KeepAlive = 0x85;
// Negative response codes.
constexpr std::uint8_t NotListeningOnCalled = 0x80, NotListeningForCalling = 0x81, CalledNotPresent = 0x82,
                       InsufficientResources = 0x83, Unspecified = 0x8F;
constexpr std::size_t MaxLength = 0x1FFFF;
// The longest session request we read: two names with scopes of 255 bytes.
constexpr std::size_t MaxRequestLength = 2 * 256;
}  // namespace ss

struct SessionHeader {
    std::uint8_t type = 0;
    std::uint32_t length = 0;
};

// Nothing when the reserved flag bits are set.
std::optional<SessionHeader> parseSessionHeader(std::span<const std::uint8_t, 4> bytes);
void putSessionHeader(std::uint8_t* out, std::uint8_t type, std::uint32_t length);

struct SessionRequest {
    NetbiosName called{};
    NetbiosName calling{};
};
// The body of a session request (after the header).
std::optional<SessionRequest> parseSessionRequest(std::span<const std::uint8_t> body);
// Header and body of a session request.
std::vector<std::uint8_t> buildSessionRequest(const SessionRequest& request);

}  // namespace kvt::netbios
