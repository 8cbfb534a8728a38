// Frames through delivery, merging, retrieval and snapshots, and through a
// writer: no crash, no read outside the buffers, memory within the limits.
#include <cstdlib>

#include "channel_data/frame_hand_out.h"
#include "channel_data/writer_delivery.h"
#include "frame_reader.h"
#include "kvt/test/test_writers.h"

namespace {

// Walks a descriptor table until its kTagEnd entry and, for tags below kChannelLimit, adds all
// count 16-bit payload words to sum, so every payload word is actually read.
void read_table(const netvan::BlockDescriptor* table, uint64_t& sum) {
    for (const netvan::BlockDescriptor* d = table; d->tag != netvan::kTagEnd; ++d)
        if (d->tag < netvan::kChannelLimit)
            for (uint32_t i = 0; i < d->count; ++i) sum += static_cast<const uint16_t*>(d->payload)[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace netvan;
    // The hand-out gets a 1 MiB limit; the pool is allowed this limit plus the bookkeeping
    // allowance plus 64 MiB before the run aborts.
    constexpr size_t kLimit = 1 << 20;
    FrameHandOut hand_out;
    hand_out.set_limit(kLimit);
    kvt::test::SummingWriter writer;
    ChannelPositionTable positions;
    PseudoSelector selector;
    // With every selector entry on, a snapshot covers all channels.
    selector.on.fill(true);
    fuzz::FrameReader reader(data, size);
    uint64_t sum = 0;
    uint32_t frames = 0;
    while (reader.more()) {
        FrameBuffer* frame = nullptr;
        const int32_t r = reader.next(hand_out.pool(), frame, nullptr, false);
        if (r == -1) break;
        if (r != 0) continue;
        ++frames;
        const BlockDescriptor* out = nullptr;
        // Every fifth frame (5, 10, 15, …) goes through the writer path and its buffer is given
        // straight back to the pool; the other four of each five are delivered to the hand-out.
        if (frames % 5 == 0) {
            bool has = false;
            uint16_t request_all = 0;
            deliver_to_writer(WriterContext{&writer, &positions, nullptr, 1}, frame->table, has, request_all);
            hand_out.pool().give_back(frame);
        } else {
            uint16_t request_all = 0;
            hand_out.deliver(frame, request_all);
        }
        // The consumer takes something every third frame, so that merging happens.
        if (frames % 3 == 0) {
            hand_out.retrieve(&out);
            read_table(out, sum);
        }
        // Every seventh frame also takes a snapshot, and its table is read only when the snapshot
        // returns 0.
        if (frames % 7 == 0 && hand_out.snapshot(selector, &out) == 0) read_table(out, sum);
        if (hand_out.pool().pool_bytes() > kLimit + FrameBufferPool::kBookkeepingAllowance + (64u << 20)) std::abort();
    }
    // At the end of the input, one last retrieve reads what is still held, and discard releases
    // it.
    const BlockDescriptor* out = nullptr;
    hand_out.retrieve(&out);
    read_table(out, sum);
    hand_out.discard();
    // Masking with 0 always returns 0 while still using both sums.
    return static_cast<int>(sum & 0) + static_cast<int>(writer.sum.load() & 0);
}
