// Reads frames out of fuzz input the way the receive thread does: never more
// than the parser wants, into a pool buffer that grows; the first input byte
// sets how many of the wanted bytes one read gets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "channel_data/frame_buffer_pool.h"
#include "channel_data/frame_parser.h"

namespace netvan::fuzz {

class FrameReader {
public:
    FrameReader(const uint8_t* data, size_t size) : data_(data), size_(size) {
        if (size_ > 0) {
            piece_ = data_[0];
            ++at_;
        }
    }
    bool more() const { return at_ < size_; }

    // The next frame in a pool buffer (0), a frame error (the buffer went
    // back), or -1 when the input ended inside a frame.
    int32_t next(FrameBufferPool& pool, FrameBuffer*& frame, std::vector<uint16_t>* finished, bool polled) {
        frame = pool.get();
        if (!frame) return -1;
        FrameParser parser(ParserRules{true, polled, finished});
        uint32_t want = 2;
        uint32_t received = 0;
        bool first = true;
        for (;;) {
            if (received + want > frame->capacity &&
                !frame->grow_to(std::max(frame->capacity + 0x2000, received + want))) {
                pool.give_back(frame);
                return -1;
            }
            const size_t left = size_ - at_;
            const uint32_t got = static_cast<uint32_t>(std::min<size_t>({want, left, piece_ ? piece_ : want}));
            if (got == 0) {
                pool.give_back(frame);
                return -1;
            }
            std::memcpy(frame->data + received, data_ + at_, got);
            at_ += got;
            received += got;
            if (got < want) {
                want -= got;
                continue;
            }
            const int32_t r = parser.parse(frame->table, frame->data, received, want, first);
            first = false;
            if (r != 0) {
                pool.give_back(frame);
                return r;
            }
            if (want == 0) break;
        }
        frame->used = received;
        return 0;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    uint32_t piece_ = 0;
};

}  // namespace netvan::fuzz
