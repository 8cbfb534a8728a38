// The incremental parser of a channel data frame. The receiver reads a frame
// piece by piece into one growing buffer; each call continues where the last
// stopped, fills the buffer's descriptor table and says how many more bytes
// belong to the frame (never more than the frame has, since every want
// includes the tag of the next block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame_format.h"

namespace netvan {

// The largest frame a receiver lets its buffer grow to; a frame that would
// need more is refused as malformed before anything of that size is allocated.
constexpr uint32_t kMaxFrameBytes = 64u << 20;

struct ParserRules {
    // The engine takes every tag of the frame format; the direct receive of a
    // session only channel blocks, the pseudo channels 60000 to 60007 and the
    // two markers.
    bool all_tags = true;
    // Polled mode: channels whose block reports 0x0004 go to `finished`.
    bool polled = false;
    std::vector<uint16_t>* finished = nullptr;
};

class FrameParser {
public:
    explicit FrameParser(ParserRules rules = {}) : rules_(rules) {}

    void set_polled(bool polled) { rules_.polled = polled; }

    // Parses `total` received bytes at `data` into `table` (room for
    // kMaxBlocks descriptors). `first` starts a new frame. Returns 0 (with
    // `want` 0 when the frame is complete, else the bytes still needed) or
    // kFrameError, kRefusedError, kBlockError.
    int32_t parse(BlockDescriptor* table, const uint8_t* data, uint32_t total, uint32_t& want, bool first);

    uint32_t blocks() const { return parsed_; }

private:
    int32_t parse_block(BlockDescriptor& d, const uint8_t* data, uint32_t total, uint32_t& want, uint32_t& step);
    void rebase(BlockDescriptor* table, const uint8_t* data);

    ParserRules rules_;
    uint32_t parsed_ = 0;    // complete blocks in the table
    uint32_t position_ = 0;  // bytes of the frame parsed
    const uint8_t* base_ = nullptr;
    int32_t held_error_ = 0;  // a device error block: reported once the frame is read to its end
};

}  // namespace netvan
