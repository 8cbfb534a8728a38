// The frame buffer pool: reuse, the memory limit with its allowance, and the
// over-limit flag that pauses the receive thread.
#include <gtest/gtest.h>

#include "channel_data/frame_buffer_pool.h"

namespace netvan::test {
namespace {

// Takes a buffer from the pool, grows it and marks `bytes` as used. Its EXPECTs record a failure
// but still return the buffer.
FrameBuffer* filled_buffer(FrameBufferPool& pool, uint32_t bytes) {
    FrameBuffer* b = pool.get();
    EXPECT_NE(b, nullptr);
    EXPECT_TRUE(b->grow_to(bytes));
    b->used = bytes;
    return b;
}

// A new buffer has 8192 bytes of capacity, which the pool counts at once. A given-back buffer
// becomes a spare, and the next get() returns that same buffer.
TEST(FrameBufferPool, BuffersComeBackForReuse) {
    FrameBufferPool pool;
    FrameBuffer* a = pool.get();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->capacity, 8192u);
    EXPECT_EQ(pool.pool_bytes(), 8192u);
    pool.give_back(a);
    EXPECT_EQ(pool.spare_count(), 1u);
    EXPECT_EQ(pool.get(), a);
    EXPECT_EQ(pool.buffer_count(), 1u);
    // Giving back the same buffer twice, or null, leaves one spare.
    pool.give_back(a);
    pool.give_back(nullptr);
    EXPECT_EQ(pool.spare_count(), 1u);
}

// A buffer grown to 20000 is counted at 20000 whether it comes back as a spare or is queued.
// drain() then frees every buffer.
TEST(FrameBufferPool, GrowthDuringTheReceiveIsCounted) {
    FrameBufferPool pool;
    // Given back after a failed receive as after a delivered frame.
    FrameBuffer* a = filled_buffer(pool, 20000);
    pool.give_back(a);
    EXPECT_EQ(pool.pool_bytes(), 20000u);
    FrameBuffer* b = filled_buffer(pool, 30000);
    pool.enqueue(b);
    EXPECT_EQ(pool.pool_bytes(), 30000u);
    pool.drain();
    EXPECT_EQ(pool.pool_bytes(), 0u);
    EXPECT_EQ(pool.buffer_count(), 0u);
}

// With a limit of 100000, the spare is freed before the over-limit flag is set. Taking one frame
// off the queue clears the flag.
TEST(FrameBufferPool, OverLimitAfterTheSparesAreFreedUntilAFrameIsTaken) {
    FrameBufferPool pool;
    pool.set_limit(100000);
    FrameBuffer* spare = pool.get();
    pool.give_back(spare);
    int queued = 0;
    while (!pool.over_limit()) {
        pool.enqueue(filled_buffer(pool, 16384));
        ++queued;
        ASSERT_LT(queued, 100);
    }
    EXPECT_EQ(pool.spare_count(), 0u);
    EXPECT_GE(pool.pool_bytes(), 100000u);
    // The last 16384-byte buffer is what crosses the limit, so the total overshoots by at most one
    // buffer.
    EXPECT_LE(pool.pool_bytes(), 100000u + 16384u);
    FrameBuffer* head = pool.pop();
    EXPECT_FALSE(pool.over_limit());
    pool.give_back(head);
    pool.drain();
    EXPECT_FALSE(pool.over_limit());
    EXPECT_EQ(pool.average_frame_size(), 8192u);
    EXPECT_EQ(pool.pool_bytes(), 0u);
}

TEST(FrameBufferPool, ManySmallFramesHitTheBookkeepingAllowance) {
    FrameBufferPool pool;
    pool.set_limit(FrameBufferPool::kDefaultLimit);
    uint32_t queued = 0;
    while (!pool.over_limit()) {
        FrameBuffer* b = pool.get();
        b->used = 16;
        pool.enqueue(b);
        ++queued;
        ASSERT_LT(queued, 10000u);
    }
    // 8192 data bytes each: the data alone would allow 256; the allowance of
    // 300 buffers' bookkeeping ends it no later.
    EXPECT_LE(pool.pool_bytes() + FrameBufferPool::kBookkeeping * pool.buffer_count(),
              pool.limit() + FrameBufferPool::kBookkeepingAllowance + FrameBufferPool::kBookkeeping + 8192);
}

// Six queued frames; the first buffer was grown to 200000 but holds only 8192 bytes.
TEST(FrameBufferPool, OversizedSparesAreFreedOnceMoreThanFourExist) {
    FrameBufferPool pool;
    std::vector<FrameBuffer*> queued;
    for (int i = 0; i < 6; ++i) {
        queued.push_back(filled_buffer(pool, i == 0 ? 200000 : 8192));
        queued.back()->used = 8192;
        pool.enqueue(queued.back());
    }
    const uint32_t before = pool.buffer_count();
    // With more than four buffers in existence, the oversized one is freed on return instead of
    // being kept as a spare.
    pool.give_back(pool.pop());  // the big one, holding a small frame
    EXPECT_EQ(pool.buffer_count(), before - 1);
    EXPECT_EQ(pool.spare_count(), 0u);
}

}  // namespace
}  // namespace netvan::test
