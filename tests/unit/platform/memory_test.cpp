/*
 * Checks the platform's versions of the global-memory and process-heap calls. A moveable block
 * hands out its data through counted locks, a fixed block uses its data pointer as its handle, and
 * unknown or already freed handles are refused. Reallocating with the zero flag keeps the old
 * bytes and clears the new ones. Each test allocates, checks and frees its own block, so the tests
 * share no state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kvt/platform.h"

namespace {

TEST(GlobalMemory, MoveableBlockCountsItsLocks) {
    HGLOBAL block = GlobalAlloc(GHND, 64);
    ASSERT_NE(block, nullptr);
    auto* data = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(data[i], 0) << i;
    // Locking again returns the same address and raises the count, so the two unlocks below must
    // balance both locks.
    EXPECT_EQ(GlobalLock(block), data);
    // GlobalHandle maps the data pointer back to its block, the reverse of GlobalLock.
    EXPECT_EQ(GlobalHandle(data), block);
    EXPECT_EQ(GlobalSize(block), 64u);
    EXPECT_NE(GlobalUnlock(block), 0);  // still locked once
    EXPECT_EQ(GlobalUnlock(block), 0);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, FixedBlockHandleIsItsData) {
    HGLOBAL block = GlobalAlloc(GPTR, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalLock(block), block);
    EXPECT_EQ(GlobalHandle(block), block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, UnknownAndFreedHandlesAreRefused) {
    int not_a_block = 0;
    EXPECT_EQ(GlobalLock(&not_a_block), nullptr);
    EXPECT_EQ(GlobalSize(&not_a_block), 0u);
    // A refused free hands the handle back instead of returning nullptr.
    EXPECT_EQ(GlobalFree(&not_a_block), &not_a_block);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block);  // a second free is recognised, not performed
    EXPECT_EQ(GlobalLock(block), nullptr);
    // Freeing nullptr is accepted and returns nullptr.
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(ProcessHeap, ZeroedGrowthKeepsContentAndClearsTheRest) {
    HANDLE heap = GetProcessHeap();
    auto* data = static_cast<unsigned char*>(HeapAlloc(heap, 0, 4));
    ASSERT_NE(data, nullptr);
    std::memcpy(data, "abcd", 4);
    data = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, data, 4096));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, "abcd", 4), 0);
    // Bytes 4 to 4095 came from growth, so HEAP_ZERO_MEMORY requires them to be zero.
    for (int i = 4; i < 4096; ++i) ASSERT_EQ(data[i], 0) << i;
    EXPECT_NE(HeapFree(heap, 0, data), 0);
}

TEST(ProcessHeap, ZeroFlagClearsNewBlocksAndOtherHeapsAreRefused) {
    HANDLE heap = GetProcessHeap();
    auto* data = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(data[i], 0);
    int other = 0;
    // Only the handle from GetProcessHeap is accepted: another handle makes HeapAlloc return
    // nullptr and HeapFree return 0, so the block stays allocated for the real free below.
    EXPECT_EQ(HeapAlloc(&other, 0, 8), nullptr);
    EXPECT_EQ(HeapFree(&other, 0, data), 0);
    EXPECT_NE(HeapFree(heap, 0, data), 0);
    // HeapFree with a null block reports success.
    EXPECT_NE(HeapFree(heap, 0, nullptr), 0);
}

}  // namespace
