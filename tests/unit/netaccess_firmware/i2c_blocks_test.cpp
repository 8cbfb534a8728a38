// How I2C transfers are cut into command lists.
#include "i2c/i2c_blocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using netvan::i2c::blockAt;
using netvan::i2c::BlockPosition;
using netvan::i2c::Direction;

// Comparable so each plan checks against a whole expected list.
struct Step {
    BlockPosition position;
    std::uint32_t length;
    bool operator==(const Step&) const = default;
};

// Calls blockAt with the bytes done so far until count is reached, checking that each block starts
// where the last ended; the do-while yields one Single block of 0 for count 0.
std::vector<Step> plan(std::uint32_t count, Direction direction) {
    std::vector<Step> steps;
    std::uint32_t done = 0;
    do {
        const auto block = blockAt(done, count, direction);
        EXPECT_EQ(block.offset, done);
        steps.push_back({block.position, block.length});
        done += block.length;
    } while (done < count);
    return steps;
}

constexpr auto S = BlockPosition::Single;
constexpr auto F = BlockPosition::First;
constexpr auto M = BlockPosition::Middle;
constexpr auto L = BlockPosition::Last;

TEST(I2cBlocks, WritesAndReadsGoInBlocksOf720) {
    struct Case {
        std::uint32_t count;
        std::vector<Step> write;
        std::vector<Step> read;
    };
    // Blocks hold at most 720 bytes; for reads a one-byte remainder takes one byte from the block
    // before, so 1441 reads as 720, 719 and 2 while it writes as 720, 720 and 1.
    const Case cases[] = {
        {0, {{S, 0}}, {{S, 0}}},
        {1, {{S, 1}}, {{S, 1}}},
        {720, {{S, 720}}, {{S, 720}}},
        // A read never leaves one byte for its last block.
        {721, {{F, 720}, {L, 1}}, {{F, 719}, {L, 2}}},
        {1440, {{F, 720}, {L, 720}}, {{F, 720}, {L, 720}}},
        {1441, {{F, 720}, {M, 720}, {L, 1}}, {{F, 720}, {M, 719}, {L, 2}}},
        {2200, {{F, 720}, {M, 720}, {M, 720}, {L, 40}}, {{F, 720}, {M, 720}, {M, 720}, {L, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(plan(c.count, Direction::Write), c.write);
        EXPECT_EQ(plan(c.count, Direction::Read), c.read);
    }
}

}  // namespace
