// Request and answer bytes as they travel, built value by value
// (little-endian), for tests that compare what went over the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kltcp::testing {

// Little-endian bytes, built value by value.
struct Bytes {
    std::vector<std::uint8_t> bytes;

    Bytes& u8(std::uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    Bytes& u16(std::uint16_t value) { return u8(static_cast<std::uint8_t>(value)).u8(value >> 8); }
    Bytes& u32(std::uint32_t value) { return u16(static_cast<std::uint16_t>(value)).u16(value >> 16); }
    Bytes& text(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) u8(static_cast<std::uint8_t>(text[i]));
        return *this;
    }
    Bytes& fill(std::size_t count, std::uint8_t value) {
        bytes.insert(bytes.end(), count, value);
        return *this;
    }
};

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.bytes.insert(a.bytes.end(), b.bytes.begin(), b.bytes.end());
    return a;
}

// A frame header: command, header length, data length.
inline Bytes frame(std::uint16_t command, std::uint16_t headerLength, std::uint32_t dataLength) {
    return Bytes{}.u16(command).u16(headerLength).u32(dataLength);
}

}  // namespace kltcp::testing
