// Channel data frames written byte by byte for the tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace netvan::test {

// Writes little-endian frame bytes; each writer returns *this so that calls can be chained.
class FrameBytes {
public:
    FrameBytes& u16(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    // Low half first, so u32(0x00010002) writes 02 00 01 00.
    FrameBytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    FrameBytes& fill(size_t n, uint8_t value = 0) {
        bytes.insert(bytes.end(), n, value);
        return *this;
    }
    // A channel block whose samples count up from `first`.
    FrameBytes& channel(uint16_t channel, uint32_t count, uint16_t flags = 0, uint16_t first = 0,
                        const std::vector<uint8_t>* trailer = nullptr) {
        // A channel block is the channel (u16), the count (u32), `count` samples of u16 and the
        // flags (u16). channel(3, 4) is 2 + 4 + 8 + 2 = 16 bytes.
        u16(channel).u32(count);
        for (uint32_t i = 0; i < count; ++i) u16(static_cast<uint16_t>(first + i));
        u16(flags);
        // Flag 0x0020 appends a trailer, 36 bytes of 0x77 unless one is given.
        if (flags & 0x0020) {
            if (trailer)
                bytes.insert(bytes.end(), trailer->begin(), trailer->end());
            else
                fill(36, 0x77);
        }
        return *this;
    }
    FrameBytes& pseudo(uint16_t tag, std::initializer_list<uint8_t> payload) {
        u16(tag);
        bytes.insert(bytes.end(), payload);
        return *this;
    }
    FrameBytes& pseudo(uint16_t tag, size_t size, uint8_t value = 0) { return u16(tag).fill(size, value); }
    // A length-prefixed block (65529, 65530) with `words` after the length word.
    FrameBytes& prefixed(uint16_t tag, std::initializer_list<uint32_t> words) {
        // The length counts its own word, so prefixed(65530, {1, 10, 11, 0xFFFFFFFF}) writes a
        // length of 4 + 16 = 20.
        u16(tag).u32(static_cast<uint32_t>(4 + 4 * words.size()));
        for (uint32_t w : words) u32(w);
        return *this;
    }
    // Tag 0xFFFF ends a frame.
    FrameBytes& end() { return u16(0xFFFF); }
    std::vector<uint8_t> bytes;
};

}  // namespace netvan::test
