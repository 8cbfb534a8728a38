/*
 * Checks DeviceMemory, a word memory over the full 32-bit address range where unset words read as
 * zero and blocks may cross pages and wrap from 0xFFFFFFFF to 0. read and write go through hooks
 * registered for inclusive address ranges, with separate tables for read, write and block-read
 * hooks, while peek and poke bypass them. Further cases cover refused overlapping or reversed
 * ranges, hooks seen on both sides of the wrap, block hooks called once per hooked run, and whole
 * words under concurrent threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <span>
#include <thread>
#include <vector>

#include "kvt/devsim/memory.h"

namespace kvt::devsim {
namespace {

TEST(DevsimMemory, UnsetWordsReadZeroAndWritesStick) {
    DeviceMemory memory;
    // Reads before and after the write, and of its neighbours, show that only the written word
    // changes; writing 0 afterwards reads back as 0.
    EXPECT_EQ(memory.read(0x400001), 0);
    memory.write(0x400001, 0x1234);
    EXPECT_EQ(memory.read(0x400001), 0x1234);
    EXPECT_EQ(memory.read(0x400000), 0);
    EXPECT_EQ(memory.read(0x400002), 0);
    memory.write(0x400001, 0);
    EXPECT_EQ(memory.read(0x400001), 0);
}

TEST(DevsimMemory, BlocksCrossPagesAndWrapAtTheTopAddress) {
    DeviceMemory memory;
    std::vector<uint16_t> words(0x8000);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i * 7 + 1);
    // 0x8000 words starting five below 0x210000 cross that address; the values i * 7 + 1 differ
    // from their neighbours, so a shifted block would not compare equal.
    memory.write_block(0x210000 - 5, words);
    std::vector<uint16_t> back(words.size());
    memory.read_block(0x210000 - 5, back);
    EXPECT_EQ(back, words);

    const std::vector<uint16_t> edge = {1, 2, 3, 4};
    // Four words from 0xFFFFFFFE land at 0xFFFFFFFE, 0xFFFFFFFF, 0 and 1 in turn.
    memory.write_block(0xFFFFFFFE, edge);
    EXPECT_EQ(memory.peek(0xFFFFFFFF), 2);
    EXPECT_EQ(memory.peek(0x00000000), 3);
    EXPECT_EQ(memory.peek(0x00000001), 4);
}

TEST(DevsimMemory, ReadHookComputesTheAnsweredValue) {
    DeviceMemory memory;
    memory.poke(0x210000, 0x0080);
    int calls = 0;
    // The hook gets the address and the stored word and returns what a read answers; the stored
    // word stays as poked.
    ASSERT_TRUE(memory.on_read(0x210000, 0x210000, [&](uint32_t, uint16_t stored) {
        ++calls;
        return static_cast<uint16_t>(stored | 0x8000);  // e.g. a busy bit that comes and goes
    }));
    EXPECT_EQ(memory.read(0x210000), 0x8080);
    std::vector<uint16_t> block(3);
    // A block over 0x20FFFF to 0x210001 puts the hooked word in the middle; read and block read
    // together make two calls.
    memory.read_block(0x20FFFF, block);
    EXPECT_EQ(block, (std::vector<uint16_t>{0, 0x8080, 0}));
    EXPECT_EQ(memory.peek(0x210000), 0x0080);  // peek bypasses the hook
    EXPECT_EQ(calls, 2);
}

TEST(DevsimMemory, WriteHookTakesOverTheWriteAndMayCallBack) {
    DeviceMemory memory;
    std::vector<std::pair<uint32_t, uint16_t>> seen;
    // A command word: writing 3 sets the state word to 0 and the command word back to 0.
    ASSERT_TRUE(memory.on_write(0x40000E, 0x40000E, [&](uint32_t address, uint16_t value) {
        seen.emplace_back(address, value);
        if (value == 3) memory.write(0x400001, 0);
    }));
    memory.poke(0x400001, 1);
    memory.write(0x40000E, 3);
    EXPECT_EQ(memory.peek(0x40000E), 0);  // not stored: the hook did not poke it
    EXPECT_EQ(memory.read(0x400001), 0);

    // In a block, the hooked word goes to the hook and its neighbours are stored, in order.
    const std::vector<uint16_t> words = {7, 8, 9};
    // The block's middle word 8 goes to the hook, which only acts on 3, while 7 and 9 are stored
    // in the unhooked neighbours.
    memory.write_block(0x40000D, words);
    EXPECT_EQ(memory.peek(0x40000D), 7);
    EXPECT_EQ(memory.peek(0x40000E), 0);
    EXPECT_EQ(memory.peek(0x40000F), 9);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint16_t>>{{0x40000E, 3}, {0x40000E, 8}}));
}

TEST(DevsimMemory, OverlappingOrReversedHookRangesAreRefused) {
    DeviceMemory memory;
    const auto hook = [](uint32_t, uint16_t v) { return v; };
    // Ranges are inclusive: 50 to 100 clashes on 100 alone, 120 to 130 lies inside, and 20 to 10
    // is reversed, while 200 and 0 to 99 only touch the ends and are accepted.
    EXPECT_TRUE(memory.on_read(100, 199, hook));
    EXPECT_FALSE(memory.on_read(150, 250, hook));
    EXPECT_FALSE(memory.on_read(50, 100, hook));
    EXPECT_FALSE(memory.on_read(120, 130, hook));
    EXPECT_FALSE(memory.on_read(20, 10, hook));
    EXPECT_TRUE(memory.on_read(200, 200, hook));
    EXPECT_TRUE(memory.on_read(0, 99, hook));
    // Write hooks are kept apart from read hooks.
    EXPECT_TRUE(memory.on_write(100, 199, [](uint32_t, uint16_t) {}));
}

TEST(DevsimMemory, WrappingBlockSeesHooksOnBothSidesOfTheWrap) {
    DeviceMemory memory;
    ASSERT_TRUE(memory.on_read(0, 0, [](uint32_t, uint16_t) -> uint16_t { return 0xAAAA; }));
    ASSERT_TRUE(
        memory.on_read(0xFFFFFFFF, 0xFFFFFFFF, [](uint32_t, uint16_t) -> uint16_t { return 0xBBBB; }));
    std::vector<uint16_t> block(3);
    // Three words from 0xFFFFFFFF read 0xFFFFFFFF, then 0 and then 1, so both hooks answer and the
    // third word reads zero.
    memory.read_block(0xFFFFFFFF, block);
    EXPECT_EQ(block, (std::vector<uint16_t>{0xBBBB, 0xAAAA, 0}));
}

TEST(DevsimMemory, ConcurrentWritersAndReadersSeeWholeWords) {
    DeviceMemory memory;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    // Each of four threads writes and reads back its own area 0x100000 * t apart and reads blocks
    // from the next thread's area, so reads and writes race on shared memory.
    for (uint16_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const uint32_t base = 0x100000u * t;
            for (uint16_t i = 1; i <= 2000; ++i) {
                memory.write(base + i, i);
                if (memory.read(base + i) != i) torn = true;
                std::vector<uint16_t> block(16);
                memory.read_block(0x100000u * ((t + 1) % 4), block);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(torn);
    // Thread 3 writes last at 0x300000 + 2000, and the value must still be there after all joins.
    EXPECT_EQ(memory.read(0x300000 + 2000), 2000);
}


// A block hook sees each hooked run of a block read once, with its first
// address, also on both sides of a wrap at 2^32.
TEST(DevsimMemory, BlockReadHookGetsOneCallPerHookedRun) {
    // Block hooks get the first address of a run and a span whose words they may change in place;
    // here each hooked word is raised by one.
    DeviceMemory memory;
    std::vector<std::pair<uint32_t, size_t>> calls;
    const auto mark = [&](uint32_t first, std::span<uint16_t> words) {
        calls.emplace_back(first, words.size());
        for (auto& word : words) word = static_cast<uint16_t>(word + 1);
    };
    ASSERT_TRUE(memory.on_read_block(0x100, 0x1FF, mark));
    ASSERT_TRUE(memory.on_read_block(0xFFFFFFFE, 0xFFFFFFFF, mark));
    ASSERT_TRUE(memory.on_read_block(0, 1, mark));

    std::vector<uint16_t> block(0x300);
    // The read covers 0x80 to 0x37F, so only the run 0x100 to 0x1FF is hooked: one call of 0x100
    // words, landing at block indexes 0x80 to 0x17F.
    memory.read_block(0x80, block);
    EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, size_t>>{{0x100, 0x100}}));
    EXPECT_EQ(block[0x7F], 0);
    EXPECT_EQ(block[0x80], 1);
    EXPECT_EQ(block[0x17F], 1);
    EXPECT_EQ(block[0x180], 0);

    calls.clear();
    std::vector<uint16_t> wrapping(5);
    // Five words from 0xFFFFFFFD: the first is unhooked and reads 0, the next two fall in one hook
    // and the last two, after the wrap, in the other, giving two calls of two words.
    memory.read_block(0xFFFFFFFD, wrapping);
    EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, size_t>>{{0xFFFFFFFE, 2}, {0, 2}}));
    EXPECT_EQ(wrapping, (std::vector<uint16_t>{0, 1, 1, 1, 1}));
}

}  // namespace
}  // namespace kvt::devsim
