/*
 * Encodes frame parts as little-endian words into one byte buffer that begin() clears. Per-channel
 * sample counters and positions are kept across frames, so each block continues where the last one
 * left off. A channel block holds the channel word, the sample count, the samples, the flags word
 * and an optional trailer; pseudo blocks have a fixed size per channel and no length field.
 */
#include "frame_writer.h"

#include <cstring>

namespace kvt::devsim::channel_data {

bool is_data_channel(uint16_t channel) { return channel < 550; }
bool is_pseudo_channel(uint16_t channel) { return channel >= 60000 && channel <= 60009 && channel != 60008; }

void FrameWriter::channel(uint16_t channel, uint32_t samples, uint16_t flags) {
    u16(channel);
    u32(samples);
    // The counter is 16 bits wide and wraps: a first 3-sample block holds 0, 1, 2, and the next
    // one starts at 3.
    uint16_t& counter = counters_[channel];
    const size_t at = bytes_.size();
    bytes_.resize(at + 2 * size_t{samples});
    uint8_t* out = bytes_.data() + at;
    // A local counter: stores through `out` may alias the table's, which
    // would make the compiler reload it for every byte.
    uint16_t next = counter;
    for (uint32_t i = 0; i < samples; ++i, ++next) {
        out[2 * i] = static_cast<uint8_t>(next);
        out[2 * i + 1] = static_cast<uint8_t>(next >> 8);
    }
    counter = next;
    u16(flags);
    uint64_t& position = positions_[channel];
    if (flags & kTrailerFlag) {
        // Start words, block information, the 48-bit sample position, time words.
        u32(channel);
        u32(1);
        u32(samples);
        // The trailer shows the position before this block, so a channel's second 3-sample block
        // reports 3.
        u32(static_cast<uint32_t>(position));
        u16(static_cast<uint16_t>(position >> 32));
        u16(0);
        fill(16, 0);
    }
    position += samples;
}

void FrameWriter::pseudo(uint16_t channel, uint64_t frame) {
    const auto low = static_cast<uint32_t>(frame);
    u16(channel);
    switch (channel) {
    case 60000: u32(low & 0xFF); u32(1); break;                       // two bit sets
    case 60001: fill(22, 0); break;                                    // no status, no error
    case 60002: u32(low); u16(static_cast<uint16_t>(frame >> 32)); break;  // 48-bit counter
    case 60003: {                                                      // one record
        u16(1);
        u16(7);
        // Half the frame number, written in host byte order: frame 5 gives 2.5.
        const double value = static_cast<double>(frame) / 2;
        const auto* b = reinterpret_cast<const uint8_t*>(&value);
        bytes_.insert(bytes_.end(), b, b + 8);
        u32(low);
        break;
    }
    case 60004: for (uint32_t i = 0; i < 32; ++i) u32(low + i); break;
    case 60005: u16(2); u16(low & 0xFFFF); u16(1); break;
    case 60006: for (uint32_t i = 0; i < 6; ++i) u32(i); break;
    case 60007: u16(0); break;
    case 60009: fill(20, 0); u32(1); fill(20, 9); break;
    default: break;
    }
}

void FrameWriter::events(uint64_t frame) {
    u16(kEventTag);
    // The length includes its own four bytes: 4 plus 16 for the four words that follow.
    u32(4 + 12 + 4);
    u32(1);
    u32(static_cast<uint32_t>(frame));
    u32(0);
    u32(0xFFFFFFFF);
}

void FrameWriter::process_variables(uint32_t reference, uint64_t frame) {
    u16(kProcessVarTag);
    // 4 for the length itself plus 12 for the three words that follow.
    u32(16);
    u32(reference);
    u32(static_cast<uint32_t>(frame));
    u32(0);
}

}  // namespace kvt::devsim::channel_data
