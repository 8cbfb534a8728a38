// A frame as the receive thread leaves it: in a pool buffer, parsed.
#pragma once

#include <cstring>
#include <vector>

#include "channel_data/frame_buffer_pool.h"
#include "channel_data/frame_parser.h"

namespace netvan::test {

inline FrameBuffer* received_frame(FrameBufferPool& pool, const std::vector<uint8_t>& bytes) {
    FrameBuffer* b = pool.get();
    if (!b || !b->grow_to(static_cast<uint32_t>(bytes.size()))) return nullptr;
    std::memcpy(b->data, bytes.data(), bytes.size());
    b->used = static_cast<uint32_t>(bytes.size());
    FrameParser parser;
    uint32_t want = 0;
    if (parser.parse(b->table, b->data, b->used, want, true) != 0 || want != 0) return nullptr;
    return b;
}

}  // namespace netvan::test
