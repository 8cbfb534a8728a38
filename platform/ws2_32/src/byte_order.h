// Host/network byte order without the C library's htons family (whose names
// this library exports itself).
#pragma once

#include <bit>
#include <cstdint>

namespace kvt::ws2 {

constexpr uint16_t swap_network16(uint16_t value) {
    return std::endian::native == std::endian::little ? __builtin_bswap16(value) : value;
}

constexpr uint32_t swap_network32(uint32_t value) {
    return std::endian::native == std::endian::little ? __builtin_bswap32(value) : value;
}

}  // namespace kvt::ws2
