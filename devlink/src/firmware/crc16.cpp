/*
 * Computes the CRC-16 with a table built at compile time, so each byte costs one lookup and one
 * shift. Also formats a checksum as hexadecimal text.
 */
#include "firmware/crc16.h"

#include <array>
#include <cstdio>

namespace kltcp {
namespace {

constexpr std::uint16_t Polynomial = 0x1021;

constexpr std::array<std::uint16_t, 256> makeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        // Each entry is the byte pushed through 8 shift-and-polynomial rounds, its CRC from a zero
        // start.
        auto value = static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            value = static_cast<std::uint16_t>((value & 0x8000) ? (value << 1) ^ Polynomial : value << 1);
        }
        table[byte] = value;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> Table = makeTable();

}  // namespace

void Crc16::update(std::span<const std::uint8_t> bytes) {
    std::uint16_t value = value_;
    for (const std::uint8_t byte : bytes) {
        // The top byte of the running value, combined with the input byte, picks the entry, while
        // the low byte moves up.
        value = static_cast<std::uint16_t>((value << 8) ^ Table[((value >> 8) ^ byte) & 0xFF]);
    }
    value_ = value;
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    Crc16 crc;
    crc.update(bytes);
    return crc.value();
}

std::string checksumText(std::uint16_t checksum) {
    char text[8];
    // Four hex digits and the terminating zero fit in 8 chars: 0x29B1 gives "29b1" and 0 gives
    // "0".
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(checksum));
    return text;
}

}  // namespace kltcp
