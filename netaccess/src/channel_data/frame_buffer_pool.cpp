/*
 * Implements FrameBufferPool as two singly linked FIFO lists threaded through FrameBuffer::next:
 * received frames and spares. A buffer goes from get through the receive (which may grow it) to
 * enqueue, or to give_back after a failure; pop hands frames out, and the consumer returns them
 * with give_back. pool_bytes_ counts the data capacity of every buffer the pool made, whether
 * queued, spare or handed out, and growth is added when the buffer comes back. A running average
 * of frame sizes sizes new buffers and decides which returned buffers are kept.
 */
#include "frame_buffer_pool.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace netvan {

// On failure `data` and `capacity` stay as they were; the pool counters are settled later by
// settle_growth.
bool FrameBuffer::grow_to(uint32_t bytes) {
    if (bytes <= capacity) return true;
    auto* grown = static_cast<uint8_t*>(std::realloc(data, bytes));
    if (!grown) return false;
    data = grown;
    capacity = bytes;
    return true;
}

// Frees queued and spare buffers only; a buffer a caller still holds is not freed here.
FrameBufferPool::~FrameBufferPool() {
    while (FrameBuffer* b = queue_head_) {
        queue_head_ = b->next;
        destroy(b);
    }
    free_spares();
}

FrameBuffer* FrameBufferPool::get() {
    if (FrameBuffer* b = spare_head_) {
        spare_head_ = b->next;
        if (!spare_head_) spare_tail_ = nullptr;
        --spare_count_;
        b->next = nullptr;
        b->used = 0;
        b->filled = false;
        // Growth is measured from here, so only the growth made during the next use is counted.
        b->capacity_taken = b->capacity;
        return b;
    }
    auto* b = new (std::nothrow) FrameBuffer;
    if (!b) return nullptr;
    // New buffers take the average size, with a floor of 8192: an average of 3000 gives 8192, and
    // 20000 gives 20000.
    const auto size = static_cast<uint32_t>(std::max<int64_t>(average_, kStartAverage));
    b->data = static_cast<uint8_t*>(std::malloc(size));
    b->table = new (std::nothrow) BlockDescriptor[kMaxBlocks];
    if (!b->data || !b->table) {
        std::free(b->data);
        delete[] b->table;
        delete b;
        return nullptr;
    }
    b->capacity = b->capacity_taken = size;
    ++buffer_count_;
    pool_bytes_ += size;
    return b;
}

// Growth during the receive is counted once the buffer comes back, whether
// it was queued or given back after a failed receive.
void FrameBufferPool::settle_growth(FrameBuffer* b) {
    pool_bytes_ += b->capacity - b->capacity_taken;
    b->capacity_taken = b->capacity;
}

void FrameBufferPool::give_back(FrameBuffer* b) {
    if (!b) return;
    settle_growth(b);
    b->next = nullptr;
    const auto count = static_cast<int64_t>(std::max<uint32_t>(buffer_count_, 1));
    // Only frames that went through the queue move the average, by 1/count of the difference: 8192
    // with used 16384 and 4 buffers gives 10240.
    if (b->filled) average_ += (static_cast<int64_t>(b->used) - average_) / count;
    average_ = std::max<int64_t>(average_, 1);
    const int64_t floor = std::max<int64_t>(average_, kMinBlock);
    const int64_t keep = std::max<int64_t>(b->used, floor);
    // The 0x200000 budget divided by the average, at most 30: an average of 10240 allows 30
    // spares, and 131072 allows 16.
    const int64_t spare_limit = std::min<int64_t>(0x200000 / average_, kMaxSpares);
    ++spare_count_;
    // A queued buffer is freed when the spares would pass their limit, or when it exceeds
    // max(used, floor) by more than floor while over 4 buffers exist. Example: floor 10240 and
    // used 4000 give 20480, so capacity 30000 is freed.
    if (b->filled && (spare_count_ > spare_limit || (b->capacity > keep + floor && buffer_count_ > 4))) {
        // Pulls the average back, but not exactly: 10240 with used 16384 and 4 buffers gives 8704,
        // not 8192.
        average_ -= (static_cast<int64_t>(b->used) - average_) / count;
        average_ = std::max<int64_t>(average_, 1);
        --spare_count_;
        destroy(b);
        return;
    }
    if (spare_tail_)
        spare_tail_->next = b;
    else
        spare_head_ = b;
    spare_tail_ = b;
}

bool FrameBufferPool::above_limit() const {
    // Over either when the data bytes alone reach the limit, or when data plus bookkeeping per
    // buffer passes the limit plus 300 buffers' bookkeeping.
    return pool_bytes_ >= limit_ || pool_bytes_ + kBookkeeping * buffer_count_ > limit_ + kBookkeepingAllowance;
}

void FrameBufferPool::enqueue(FrameBuffer* b) {
    if (!b) return;
    settle_growth(b);
    b->filled = true;
    b->next = nullptr;
    // Freeing the spares may be enough; the frame is queued even when the flag is set.
    if (above_limit()) {
        free_spares();
        if (above_limit()) over_limit_.store(true, std::memory_order_release);
    }
    if (queue_tail_)
        queue_tail_->next = b;
    else
        queue_head_ = b;
    queue_tail_ = b;
}

FrameBuffer* FrameBufferPool::pop() {
    // Any take clears the flag, even from an empty queue, so the receive can resume; the next
    // enqueue checks again.
    over_limit_.store(false, std::memory_order_release);
    FrameBuffer* b = queue_head_;
    if (!b) return nullptr;
    queue_head_ = b->next;
    if (!queue_head_) queue_tail_ = nullptr;
    b->next = nullptr;
    return b;
}

// Queued frames pass through give_back, which updates the average, and are then freed with the
// spares. Only buffers handed out stay counted.
void FrameBufferPool::drain() {
    while (FrameBuffer* b = queue_head_) {
        queue_head_ = b->next;
        if (!queue_head_) queue_tail_ = nullptr;
        give_back(b);
    }
    free_spares();
    over_limit_.store(false, std::memory_order_release);
    average_ = kStartAverage;
}

void FrameBufferPool::destroy(FrameBuffer* b) {
    --buffer_count_;
    pool_bytes_ -= b->capacity;
    std::free(b->data);
    delete[] b->table;
    delete b;
}

void FrameBufferPool::free_spares() {
    while (FrameBuffer* b = spare_head_) {
        spare_head_ = b->next;
        destroy(b);
    }
    spare_tail_ = nullptr;
    spare_count_ = 0;
}

}  // namespace netvan
