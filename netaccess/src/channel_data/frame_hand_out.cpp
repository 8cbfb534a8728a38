/*
 * Hands received frames to the consumer, either one frame's own table at a time or, once two or
 * more frames wait, the merge store's table into which they are joined. deliver moves the state
 * from idle to single and on to merging or merged; retrieve hands out and moves merging or merged
 * to handed, then on its next call clears the store and starts again from the queue. The frame
 * handed out last stays in handed_out_ until the next retrieve, discard or release gives it back,
 * so the caller's table stays valid until then.
 */
#include "frame_hand_out.h"

namespace netvan {

// The table handed out when there is nothing: a lone end descriptor.
FrameHandOut::FrameHandOut() { empty_[0].tag = kTagEnd; }

void FrameHandOut::give_back_popped(int n) {
    for (int i = 0; i < n; ++i) pool_.give_back(pool_.pop());
}

int32_t FrameHandOut::deliver(FrameBuffer* frame, uint16_t& request_all) {
    // Pseudo blocks are taken out of the frame here, so a frame that carried nothing else ends at
    // its first descriptor and goes straight back to the pool.
    request_all = store_.take_in_pseudo_values(frame->table);
    if (frame->table[0].tag == kTagEnd) {
        pool_.give_back(frame);
        return 0;
    }
    pool_.enqueue(frame);
    for (;;) {
        switch (state_) {
        case HandOutState::idle:
            state_ = HandOutState::single;
            continue;
        case HandOutState::single: {
            if (pool_.queue_empty()) {
                state_ = HandOutState::idle;
                return 0;
            }
            // A single waiting frame is left for retrieve to hand out as it is; merging starts
            // only once a second frame is queued.
            if (!pool_.second()) return 0;
            if (const int32_t r = store_.merge_frame(pool_.head()->table); r != 0) {
                give_back_popped(1);
                return r;
            }
            const int32_t r = store_.merge_frame(pool_.second()->table);
            if (r == 0) {
                give_back_popped(2);
                state_ = HandOutState::merging;
                continue;
            }
            // The second frame cannot join: the first stays merged in the store, and the second
            // stays queued for the hand-out after the store's.
            if (r == -5) {
                give_back_popped(1);
                state_ = HandOutState::merged;
                return 0;
            }
            return r;
        }
        case HandOutState::merging:
            // Each frame that joins goes back to the pool; the first one refused stays at the head
            // until the store has been handed out.
            while (!pool_.queue_empty()) {
                if (store_.merge_frame(pool_.head()->table) != 0) {
                    state_ = HandOutState::merged;
                    return 0;
                }
                give_back_popped(1);
            }
            return 0;
        case HandOutState::merged:
        case HandOutState::handed:
            return 0;
        }
    }
}

void FrameHandOut::retrieve(const BlockDescriptor** out) {
    *out = empty_;
    pool_.give_back(handed_out_);
    handed_out_ = nullptr;
    switch (state_) {
    case HandOutState::idle:
        return;
    case HandOutState::single:
        handed_out_ = pool_.pop();
        if (!handed_out_) {
            state_ = HandOutState::idle;
            return;
        }
        *out = handed_out_->table;
        if (pool_.queue_empty()) state_ = HandOutState::idle;
        return;
    case HandOutState::merging:
    case HandOutState::merged:
        *out = store_.table();
        store_.set_handed_out(true);
        state_ = HandOutState::handed;
        return;
    // The caller is done with the store's table, so the store is cleared before anything new goes
    // into it.
    case HandOutState::handed: {
        store_.reset_after_hand_out();
        FrameBuffer* held = pool_.pop();
        if (!held) {
            state_ = HandOutState::idle;
            return;
        }
        if (pool_.queue_empty()) {
            handed_out_ = held;
            *out = held->table;
            state_ = HandOutState::idle;
            return;
        }
        if (store_.merge_frame(held->table) != 0) {
            store_.reset_after_hand_out();
            handed_out_ = held;
            *out = held->table;
            state_ = HandOutState::single;
            return;
        }
        pool_.give_back(held);
        *out = store_.table();
        store_.set_handed_out(true);
        while (!pool_.queue_empty() && store_.merge_frame(pool_.head()->table) == 0) give_back_popped(1);
        return;
    }
    }
}

void FrameHandOut::discard() {
    pool_.give_back(handed_out_);
    handed_out_ = nullptr;
    pool_.drain();
    state_ = HandOutState::idle;
    store_.free_channel_buffers();
    store_.drop_events();
}

// Each listed channel below 550 is removed from every queued frame by moving the frame's last
// block into its place and the end descriptor down one, so block order is not kept; the frame
// handed out last is not touched.
void FrameHandOut::purge(const uint8_t* entries, uint16_t count) {
    auto listed = [&](uint16_t tag) {
        for (uint16_t e = 0; e < count; ++e)
            if (le16(entries + e * size_t{34}) == tag) return true;
        return false;
    };
    for (FrameBuffer* b = pool_.head(); b; b = FrameBufferPool::next_of(b)) {
        BlockDescriptor* t = b->table;
        uint32_t n = 0;
        while (t[n].tag != kTagEnd) ++n;
        for (uint32_t i = 0; i < n;) {
            if (t[i].tag < kStoredChannelLimit && listed(t[i].tag)) {
                t[i] = t[n - 1];
                t[n - 1] = t[n];
                t[n] = BlockDescriptor{};
                --n;
            } else {
                ++i;
            }
        }
    }
    store_.remove_channels(entries, count);
}

void FrameHandOut::release_handed_out() {
    pool_.give_back(handed_out_);
    handed_out_ = nullptr;
}

}  // namespace netvan
