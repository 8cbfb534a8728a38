/*
 * Converts IPv4 addresses between dotted text and numbers, and between host and network byte order
 * by building the byte sequence explicitly instead of relying on the machine's order.
 * parseDottedQuad builds the host-order value one part at a time, shifting the earlier parts up
 * eight bits for each new one.
 */
#include "address/dotted_quad.h"

#include <array>
#include <charconv>
#include <cstring>

namespace kltcp {

std::optional<std::uint32_t> parseDottedQuad(std::string_view text) {
    std::uint32_t address = 0;
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (cursor == end || *cursor != '.') return std::nullopt;
            ++cursor;
        }
        // Up to three digits, so that "0001" or overlong parts are refused.
        const char* digitsEnd = cursor;
        while (digitsEnd != end && digitsEnd - cursor < 4 && *digitsEnd >= '0' && *digitsEnd <= '9')
            ++digitsEnd;
        if (digitsEnd == cursor || digitsEnd - cursor > 3) return std::nullopt;
        unsigned value = 0;
        // At most three digits reach here, so the value is at most 999 and fits; the range check
        // follows.
        std::from_chars(cursor, digitsEnd, value);
        if (value > 255) return std::nullopt;
        address = (address << 8) | value;
        cursor = digitsEnd;
    }
    if (cursor != end) return std::nullopt;
    return address;
}

std::string formatDottedQuad(std::uint32_t addressHost) {
    return std::to_string(addressHost >> 24) + '.' + std::to_string((addressHost >> 16) & 0xFF) + '.' +
           std::to_string((addressHost >> 8) & 0xFF) + '.' + std::to_string(addressHost & 0xFF);
}

namespace {

// The value whose bytes in memory are `value` written most significant first
// (network order), and back.
template <class Unsigned>
Unsigned toNetworkOrder(Unsigned value) {
    std::array<std::uint8_t, sizeof(Unsigned)> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte 0 gets the top eight bits: 0xC0A80114 gives the bytes C0 A8 01 14, which a
        // little-endian machine reads back as the value 0x1401A8C0.
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (bytes.size() - 1 - i)));
    }
    Unsigned result = 0;
    std::memcpy(&result, bytes.data(), bytes.size());
    return result;
}

template <class Unsigned>
Unsigned fromNetworkOrder(Unsigned value) {
    std::array<std::uint8_t, sizeof(Unsigned)> bytes{};
    std::memcpy(bytes.data(), &value, bytes.size());
    Unsigned result = 0;
    // Reads the stored bytes most significant first, undoing toNetworkOrder.
    for (std::uint8_t byte : bytes) result = static_cast<Unsigned>((result << 8) | byte);
    return result;
}

}  // namespace

std::uint32_t netFromHost(std::uint32_t addressHost) {
    return toNetworkOrder(addressHost);
}
std::uint32_t hostFromNet(std::uint32_t addressNet) {
    return fromNetworkOrder(addressNet);
}
std::uint16_t portNetFromHost(std::uint16_t portHost) {
    return toNetworkOrder(portHost);
}
std::uint16_t portHostFromNet(std::uint16_t portNet) {
    return fromNetworkOrder(portNet);
}

}  // namespace kltcp
