// The hand-out of received frames without a writer: delivery queues each
// frame and, while the consumer is behind, merges the queue into the merge
// store; retrieval hands out one frame's table, or the store's table, and
// holds what it handed out until the next retrieval. Runs under the engine's
// lock (the caller holds it).
#pragma once

#include <cstdint>

#include "frame_buffer_pool.h"
#include "merge_store.h"

namespace netvan {

enum class HandOutState : uint32_t {
    idle = 1,       // nothing to hand out but what may come
    single = 2,     // received frames are handed out one at a time
    merging = 4,    // queued frames are being merged into the store
    merged = 5,     // the store holds merged data and the next frame cannot join it
    handed = 6,     // the store's table is in the caller's hands
};

class FrameHandOut {
public:
    FrameHandOut();
    // The frame handed out last goes back to the pool before the pool goes.
    ~FrameHandOut() { release_handed_out(); }
    FrameHandOut(const FrameHandOut&) = delete;
    FrameHandOut& operator=(const FrameHandOut&) = delete;

    void set_limit(size_t limit) {
        pool_.set_limit(limit);
        store_.set_limit(limit);
    }

    // Takes in a complete frame: its pseudo values go to the store (the
    // frame's last 60007 value, or 0, into `request_all`), a frame with
    // channel blocks is queued and the delivery side of the state machine
    // runs. Returns 0 or the error of a failed merge (that frame is lost).
    int32_t deliver(FrameBuffer* frame, uint16_t& request_all);
    // The retrieval side: *out = the table to hand out (the empty frame when
    // there is nothing).
    void retrieve(const BlockDescriptor** out);
    int32_t snapshot(const PseudoSelector& selector, const BlockDescriptor** out) {
        return store_.snapshot(selector, out);
    }
    // Throws every received frame and the store's data away; state 1.
    void discard();
    // Removes the listed channels from every queued frame and from the store.
    void purge(const uint8_t* entries, uint16_t count);
    // Gives back the frame handed out last (before the engine goes away).
    void release_handed_out();

    const BlockDescriptor* empty_frame() const { return empty_; }
    HandOutState state() const { return state_; }
    FrameBufferPool& pool() { return pool_; }
    const FrameBufferPool& pool() const { return pool_; }
    MergeStore& store() { return store_; }

private:
    void give_back_popped(int n);

    FrameBufferPool pool_;
    MergeStore store_;
    HandOutState state_ = HandOutState::idle;
    FrameBuffer* handed_out_ = nullptr;
    BlockDescriptor empty_[1]{};
};

}  // namespace netvan
