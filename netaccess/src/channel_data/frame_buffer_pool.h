// The frame buffers of an engine: the queue of received frames (oldest
// first) and a list of spare buffers for reuse. It bounds the memory held by
// frames the consumer has not taken yet: above its limit it frees the spares
// and then reports itself over the limit, and the receive thread stops
// reading until a frame is taken. Every operation runs under the engine's
// lock; the over-limit flag is also read without it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "frame_format.h"

namespace netvan {

struct FrameBuffer {
    uint8_t* data = nullptr;      // the frame bytes (owned)
    uint32_t capacity = 0;        // bytes of `data`
    uint32_t capacity_taken = 0;  // capacity when taken from the pool (growth is counted later)
    uint32_t used = 0;            // bytes of the frame received into it
    bool filled = false;          // went through the queue
    BlockDescriptor* table = nullptr;  // kMaxBlocks descriptors (owned)
    FrameBuffer* next = nullptr;

    // Grows `data` to at least `bytes` (the contents stay); false when that fails.
    bool grow_to(uint32_t bytes);
};

class FrameBufferPool {
public:
    static constexpr uint32_t kDefaultLimit = 0x200000;
    static constexpr uint32_t kStartAverage = 8192;
    static constexpr uint32_t kMinBlock = 0x2000;
    static constexpr uint32_t kMaxSpares = 30;
    // Bookkeeping of one buffer besides its data; the limit allows 300
    // buffers' worth of it on top of the data bytes.
    static constexpr size_t kBookkeeping = sizeof(BlockDescriptor) * kMaxBlocks + sizeof(FrameBuffer);
    static constexpr size_t kBookkeepingAllowance = 300 * kBookkeeping;

    FrameBufferPool() = default;
    ~FrameBufferPool();
    FrameBufferPool(const FrameBufferPool&) = delete;
    FrameBufferPool& operator=(const FrameBufferPool&) = delete;

    void set_limit(size_t limit) { limit_ = limit; }
    size_t limit() const { return limit_; }

    // A buffer from the spare list or a new one; nullptr when memory fails.
    FrameBuffer* get();
    // Takes a buffer back for reuse, or frees it (null is ignored).
    void give_back(FrameBuffer* buffer);
    // Appends a received frame to the queue (null is ignored).
    void enqueue(FrameBuffer* buffer);
    FrameBuffer* head() const { return queue_head_; }
    FrameBuffer* second() const { return queue_head_ ? queue_head_->next : nullptr; }
    static FrameBuffer* next_of(const FrameBuffer* buffer) { return buffer ? buffer->next : nullptr; }
    // Removes the oldest frame (and clears the over-limit flag); nullptr when none.
    FrameBuffer* pop();
    // Gives every queued frame back, frees every spare, clears the over-limit flag.
    void drain();

    bool over_limit() const { return over_limit_.load(std::memory_order_acquire); }
    size_t pool_bytes() const { return pool_bytes_; }
    uint32_t buffer_count() const { return buffer_count_; }
    uint32_t spare_count() const { return spare_count_; }
    uint32_t average_frame_size() const { return static_cast<uint32_t>(average_); }
    bool queue_empty() const { return queue_head_ == nullptr; }

private:
    void settle_growth(FrameBuffer* buffer);
    void destroy(FrameBuffer* buffer);
    void free_spares();
    bool above_limit() const;

    std::atomic<bool> over_limit_{false};
    size_t limit_ = kDefaultLimit;
    FrameBuffer* queue_head_ = nullptr;
    FrameBuffer* queue_tail_ = nullptr;
    FrameBuffer* spare_head_ = nullptr;
    FrameBuffer* spare_tail_ = nullptr;
    uint32_t buffer_count_ = 0;
    int64_t average_ = kStartAverage;
    uint32_t spare_count_ = 0;
    size_t pool_bytes_ = 0;
};

}  // namespace netvan
