// The frame parser fed piecewise: every descriptor must point inside the
// bytes of its frame.
#include <cstdlib>

#include "frame_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace netvan;
    FrameBufferPool pool;
    fuzz::FrameReader reader(data, size);
    std::vector<uint16_t> finished;
    while (reader.more()) {
        FrameBuffer* frame = nullptr;
        // Unlike the delivery run, this one passes a finished list and polled set to true; -1
        // means the input ended, and any other nonzero result is a frame error whose buffer has
        // already gone back.
        const int32_t r = reader.next(pool, frame, &finished, true);
        if (r == -1) break;
        if (r != 0) continue;
        const uint8_t* begin = frame->data;
        const uint8_t* end = frame->data + frame->used;
        for (const BlockDescriptor* d = frame->table; d->tag != kTagEnd; ++d) {
            const auto* p = static_cast<const uint8_t*>(d->payload);
            // A payload may point exactly at the end (nothing after it), and a null payload is not
            // range-checked.
            if (p && (p < begin || p > end)) std::abort();
            // Channel tags carry count 16-bit words, and size_t keeps 2 * count from wrapping.
            if (d->tag < kChannelLimit && p + 2 * size_t{d->count} > end) std::abort();
            const auto* t = static_cast<const uint8_t*>(d->trailer);
            // A trailer needs kTrailerSize whole bytes inside the frame.
            if (t && (t < begin || t + kTrailerSize > end)) std::abort();
        }
        pool.give_back(frame);
    }
    return 0;
}
