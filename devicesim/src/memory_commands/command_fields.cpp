/*
 * Reads little-endian fields from a request header and builds little-endian answers for the memory
 * command handlers. header_u32 is two header_u16 reads, the low word first, and fails if either
 * lies past the header's end. AnswerBytes appends to one growing byte vector, and each append
 * returns the object so calls chain. clear lets one object build several pieces in turn. answer
 * writes bytes to the request's answer stream and turns a failed write into closing the
 * connection.
 */
#include "command_fields.h"

#include <bit>
#include <cstring>

namespace kvt::devsim::memory {

std::optional<uint16_t> header_u16(const Request& request, size_t at) {
    const auto header = request.header_bytes();
    if (header.size() < at + 2) return std::nullopt;
    // Header bytes 0x34, 0x12 at `at` give 0x1234.
    return static_cast<uint16_t>(header[at] | header[at + 1] << 8);
}

std::optional<uint32_t> header_u32(const Request& request, size_t at) {
    const auto low = header_u16(request, at);
    const auto high = header_u16(request, at + 2);
    if (!low || !high) return std::nullopt;
    return static_cast<uint32_t>(*low) | static_cast<uint32_t>(*high) << 16;
}

AnswerBytes& AnswerBytes::u16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
}

AnswerBytes& AnswerBytes::u32(uint32_t value) {
    return u16(static_cast<uint16_t>(value)).u16(static_cast<uint16_t>(value >> 16));
}

AnswerBytes& AnswerBytes::words(std::span<const uint16_t> values) {
    const size_t at = bytes_.size();
    // Grown first so both branches below write into existing storage.
    bytes_.resize(at + 2 * values.size());
    uint8_t* out = bytes_.data() + at;
    if constexpr (std::endian::native == std::endian::little) {
        // Blocks of memory words are the hot path: copied as they lie.
        if (!values.empty()) std::memcpy(out, values.data(), 2 * values.size());
    } else {
        for (const uint16_t value : values) {
            *out++ = static_cast<uint8_t>(value);
            *out++ = static_cast<uint8_t>(value >> 8);
        }
    }
    return *this;
}

AnswerBytes& AnswerBytes::bytes(std::span<const uint8_t> values) {
    bytes_.insert(bytes_.end(), values.begin(), values.end());
    return *this;
}

Next answer(Request& request, std::span<const uint8_t> bytes) {
    return request.answer().write(bytes) ? Next::serve : Next::close;
}

void words_from_bytes(std::span<const uint8_t> bytes, std::span<uint16_t> words) {
    // Stops when either span runs out: an odd last byte is ignored, and words past the bytes keep
    // their values.
    for (size_t i = 0; i < words.size() && 2 * i + 1 < bytes.size(); ++i) {
        words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
}


std::span<const uint8_t> wire_bytes(std::span<const uint16_t> words) {
    static_assert(std::endian::native == std::endian::little, "memory words travel as they lie");
    // A view over the words' own storage, with no copy, valid only while those words live.
    return {reinterpret_cast<const uint8_t*>(words.data()), 2 * words.size()};
}

}  // namespace kvt::devsim::memory
