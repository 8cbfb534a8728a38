/*
 * Packs discovery fields into byte spans in little-endian order. The writers index without bounds
 * checks, so callers must pass offsets and fields that fit; get_text clamps its read to the span.
 */
#include "discovery_wire.h"

#include <algorithm>
#include <cstring>

namespace kvt::devsim::discovery {

void put_u16(std::span<uint8_t> bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put_u32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void put_text(std::span<uint8_t> bytes, size_t at, size_t field, std::string_view text) {
    // The field must be at least 1 byte: with field 17, a 20-character text gives 16 characters
    // and a zero at byte 16.
    const size_t length = std::min(text.size(), field - 1);
    std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at + length),
              bytes.begin() + static_cast<std::ptrdiff_t>(at + field), uint8_t{0});
}

uint16_t get_u16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string_view get_text(std::span<const uint8_t> bytes, size_t at, size_t max_length) {
    const auto* begin = reinterpret_cast<const char*>(bytes.data() + at);
    // An offset past the end gives an empty view; text without a zero byte is cut at max_length.
    const size_t limit = std::min(max_length, bytes.size() - std::min(at, bytes.size()));
    return {begin, static_cast<size_t>(std::find(begin, begin + limit, '\0') - begin)};
}

}  // namespace kvt::devsim::discovery
