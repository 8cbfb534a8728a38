// Delivery and retrieval without a writer: frames one by one while the
// consumer keeps up, merged when it falls behind; pseudo values and snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "channel_data/frame_hand_out.h"
#include "frame_bytes.h"
#include "packed_value.h"
#include "received_frame.h"

namespace netvan::test {
namespace {

// One handed-out block with its samples copied out, so results can be compared after the
// descriptors change.
struct Block {
    uint16_t tag;
    uint32_t count;
    uint16_t flags;
    std::vector<uint16_t> samples;
};

// Walks the table up to, but not including, the end descriptor. An empty result therefore means
// only the end descriptor was handed out. Samples are read only for tags below
// kStoredChannelLimit.
std::vector<Block> blocks_of(const BlockDescriptor* table) {
    std::vector<Block> blocks;
    for (; table->tag != kTagEnd; ++table) {
        Block b{table->tag, table->count, table->flags, {}};
        if (table->tag < kStoredChannelLimit)
            for (uint32_t i = 0; i < table->count; ++i) b.samples.push_back(le16(bytes_of(table->payload) + 2 * i));
        blocks.push_back(b);
    }
    return blocks;
}

// The samples FrameBytes::channel writes for the same `first` and `n`, wrapping as uint16_t.
std::vector<uint16_t> counting(uint16_t first, uint32_t n) {
    std::vector<uint16_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(static_cast<uint16_t>(first + i));
    return v;
}

// deliver() builds each frame in the hand-out's own pool and passes request_all, which a 60007
// value sets. Tests that need a clean state replace `hand`.
class HandOut : public ::testing::Test {
protected:
    int32_t deliver(const FrameBytes& f) {
        FrameBuffer* b = received_frame(h().pool(), f.bytes);
        EXPECT_NE(b, nullptr);
        return h().deliver(b, request_all);
    }
    int32_t deliver_channel(uint16_t channel, uint32_t count, uint16_t flags = 0, uint16_t first = 0) {
        FrameBytes f;
        f.channel(channel, count, flags, first).end();
        return deliver(f);
    }
    std::vector<Block> retrieve() {
        const BlockDescriptor* out = nullptr;
        h().retrieve(&out);
        return blocks_of(out);
    }
    std::vector<Block> snapshot() {
        const BlockDescriptor* out = nullptr;
        EXPECT_EQ(h().snapshot(selector, &out), 0);
        return blocks_of(out);
    }

    FrameHandOut& h() { return *hand; }
    std::unique_ptr<FrameHandOut> hand = std::make_unique<FrameHandOut>();
    PseudoSelector selector;
    uint16_t request_all = 0;
};

// One frame with nothing queued behind it stays single and is handed out as it is. The retrieval
// returns the state to idle, and a second one hands out nothing.
TEST_F(HandOut, AFrameIsHandedOutAloneWhenTheConsumerKeepsUp) {
    ASSERT_EQ(deliver_channel(5, 10), 0);
    EXPECT_EQ(h().state(), HandOutState::single);
    const auto first = retrieve();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].samples, counting(0, 10));
    EXPECT_EQ(h().state(), HandOutState::idle);
    EXPECT_TRUE(retrieve().empty());
}

// Three frames before any retrieval are merged into the store, leaving the pool queue empty.
// Channel 5 becomes one block of 10 + 20 + 30 = 60 samples, 0..59.
TEST_F(HandOut, QueuedFramesMergeInArrivalOrder) {
    ASSERT_EQ(deliver_channel(5, 10, 0, 0), 0);
    ASSERT_EQ(deliver_channel(5, 20, 0, 10), 0);
    ASSERT_EQ(deliver_channel(5, 30, 0, 30), 0);
    EXPECT_EQ(h().state(), HandOutState::merging);
    EXPECT_TRUE(h().pool().queue_empty());
    const auto merged = retrieve();
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].count, 60u);
    EXPECT_EQ(merged[0].samples, counting(0, 60));
    // After the merged block is handed out, the state is handed. The next, empty retrieval brings
    // it to idle.
    EXPECT_EQ(h().state(), HandOutState::handed);
    EXPECT_TRUE(retrieve().empty());
    EXPECT_EQ(h().state(), HandOutState::idle);
}

// For each of these flags, the third frame's block is not joined to channel 5's stored 10 samples.
// The first retrieval hands out the store (channels 5 and 6), the second the flagged block alone.
TEST_F(HandOut, BlocksThatStartStopOrCarryTrailersNeverJoin) {
    for (const uint16_t flags : {0x0004, 0x0010, 0x0020, 0x0040, 0x0080, 0x0100}) {
        SCOPED_TRACE(flags);
        hand = std::make_unique<FrameHandOut>();
        ASSERT_EQ(deliver_channel(5, 10, 0, 0), 0);
        ASSERT_EQ(deliver_channel(6, 5, 0, 500), 0);
        ASSERT_EQ(deliver_channel(5, 4, flags, 10), 0);
        EXPECT_EQ(h().state(), HandOutState::merged);
        const auto store = retrieve();
        ASSERT_EQ(store.size(), 2u);
        EXPECT_EQ(store[0].samples, counting(0, 10));
        EXPECT_EQ(store[1].samples, counting(500, 5));
        const auto alone = retrieve();
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(alone[0].flags, flags);
        EXPECT_EQ(alone[0].samples, counting(10, 4));
        EXPECT_TRUE(retrieve().empty());
    }
}

TEST_F(HandOut, NotCountedBlocksAndBlocksThatReplaceTheStart) {
    // A stored 0x0001 block loses its samples to the next block.
    ASSERT_EQ(deliver_channel(5, 3, 0x0001, 100), 0);
    // The 0x0001 block's 100, 101 and 102 are replaced, leaving {7, 8}.
    ASSERT_EQ(deliver_channel(5, 2, 0, 7), 0);
    // A new 0x0001 block for a channel without it is ignored.
    ASSERT_EQ(deliver_channel(5, 9, 0x0001, 900), 0);
    // 0x0400 overwrites the first samples; the count stays.
    ASSERT_EQ(deliver_channel(5, 1, 0x0400, 40), 0);
    const auto merged = retrieve();
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].samples, (std::vector<uint16_t>{40, 8}));
}

TEST_F(HandOut, MergedFlagsTakeBitsZeroAndThreeFromTheNewBlock) {
    // 0x0002 | 0x0008 merged with 0x0000 gives 0x0002. Bit 1 is kept, and bits 0 and 3 come from
    // the new block's zeros.
    ASSERT_EQ(deliver_channel(5, 1, 0x0002 | 0x0008), 0);
    ASSERT_EQ(deliver_channel(5, 1, 0x0000), 0);
    const auto merged = retrieve();
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].flags, 0x0002);
}

// The 60007 value sets request_all to 1. Because the frame has no channel blocks, nothing is
// queued and the state stays idle.
TEST_F(HandOut, PseudoOnlyFramesAreNotQueuedAndValuesWaitForASnapshot) {
    FrameBytes f;
    f.pseudo(60002, {16, 0, 0, 0, 1, 0}).pseudo(60007, {1, 0}).end();
    ASSERT_EQ(deliver(f), 0);
    EXPECT_EQ(request_all, 1);
    EXPECT_TRUE(h().pool().queue_empty());
    EXPECT_EQ(h().state(), HandOutState::idle);
    EXPECT_TRUE(retrieve().empty());

    selector.on[static_cast<size_t>(PseudoSelector::index_of(60002))] = true;
    const auto snap = snapshot();
    ASSERT_EQ(snap.size(), 1u);
    EXPECT_EQ(snap[0].tag, 60002);
    // The counter stays for the next snapshot while selected...
    EXPECT_EQ(snapshot().size(), 1u);
    // ...and is forgotten once the selector is cleared.
    selector.on.fill(false);
    EXPECT_TRUE(snapshot().empty());
    selector.on[static_cast<size_t>(PseudoSelector::index_of(60002))] = true;
    EXPECT_TRUE(snapshot().empty());
}

TEST_F(HandOut, MixedFramesAreCompactedToTheirChannelBlocks) {
    FrameBytes f;
    // A 60000 value of 8 bytes, channels 1, 2 and 3 with the bare 65531 tag between them, and
    // channel 555.
    f.pseudo(60000, 8).channel(1, 1, 0, 11).u16(65531).channel(2, 1, 0, 22).channel(555, 1).channel(3, 1, 0, 33).end();
    ASSERT_EQ(deliver(f), 0);
    EXPECT_EQ(request_all, 0);
    const auto blocks = retrieve();
    ASSERT_EQ(blocks.size(), 3u);
    std::vector<uint16_t> tags;
    for (const Block& b : blocks) tags.push_back(b.tag);
    std::sort(tags.begin(), tags.end());
    // Only channels 1, 2 and 3 are handed out. Their order is not asserted, so the tags are sorted
    // before comparing.
    EXPECT_EQ(tags, (std::vector<uint16_t>{1, 2, 3}));
}

// No selector entry is set, yet the snapshot hands out the events.
TEST_F(HandOut, EventListsJoinUntilASnapshotTakesThem) {
    FrameBytes first;
    first.prefixed(65530, {1, 10, 11, 0xFFFFFFFF}).end();
    FrameBytes second;
    second.prefixed(65530, {2, 20, 21, 0xFFFFFFFF}).end();
    ASSERT_EQ(deliver(first), 0);
    ASSERT_EQ(deliver(second), 0);
    const BlockDescriptor* out = nullptr;
    ASSERT_EQ(h().snapshot(selector, &out), 0);
    ASSERT_EQ(copy_of(out[0].tag), kTagEvents);
    const auto* events = bytes_of(out[0].payload);
    // Two 20-byte lists join into 32 bytes: the length word, six data words and one 0xFFFFFFFF.
    // The first list's 0xFFFFFFFF is not kept.
    ASSERT_EQ(le32(events), 4u + 24u + 4u);
    const uint32_t expected[] = {1, 10, 11, 2, 20, 21, 0xFFFFFFFF};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(le32(events + 4 + 4 * i), expected[i]);
    EXPECT_EQ(copy_of(out[1].tag), kTagEnd);
    EXPECT_TRUE(snapshot().empty());
}

TEST_F(HandOut, StatusCodesKeepTheirFirstNonZeroValue) {
    FrameBytes a;
    // 22 bytes, eleven u16 values. The second delivery's 3, 6 and 8 meet the stored 0, 5 and 7.
    a.pseudo(60001, {0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0}).end();
    FrameBytes b;
    b.pseudo(60001, {3, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0}).end();
    ASSERT_EQ(deliver(a), 0);
    ASSERT_EQ(deliver(b), 0);
    selector.on[1] = true;
    const BlockDescriptor* out = nullptr;
    ASSERT_EQ(h().snapshot(selector, &out), 0);
    ASSERT_EQ(copy_of(out[0].tag), kTagStatusCodes);
    const auto* codes = bytes_of(out[0].payload);
    // The 0 in the first word gives way to 3, while the non-zero 5 and 7 stay.
    EXPECT_EQ(le16(codes), 3);
    EXPECT_EQ(le16(codes + 2), 5);
    EXPECT_EQ(le16(codes + 20), 7);  // the third error value keeps its own
    // 60001 is forgotten once copied.
    EXPECT_TRUE(snapshot().empty());
}

// Traced: {7, 100, 1} followed by {0, 200, 9} yields 7, 200, 1. The block is still there for a
// second snapshot.
TEST_F(HandOut, ProcessVariablesKeepTheirBlockWhileSelected) {
    selector.on[PseudoSelector::kProcessVars] = true;
    FrameBytes a;
    a.prefixed(65529, {7, 100, 1}).end();
    FrameBytes value_only;
    value_only.prefixed(65529, {0, 200, 9}).end();
    ASSERT_EQ(deliver(a), 0);
    ASSERT_EQ(deliver(value_only), 0);
    const BlockDescriptor* out = nullptr;
    ASSERT_EQ(h().snapshot(selector, &out), 0);
    ASSERT_EQ(copy_of(out[0].tag), kTagProcessVars);
    EXPECT_EQ(le32(bytes_of(out[0].payload) + 4), 7u);
    EXPECT_EQ(le32(bytes_of(out[0].payload) + 8), 200u);
    EXPECT_EQ(le32(bytes_of(out[0].payload) + 12), 1u);
    EXPECT_EQ(snapshot().size(), 1u);
}

// Each channel ends up with three merged samples in the store.
TEST_F(HandOut, PurgeRemovesChannelsFromQueueAndStore) {
    FrameBytes f;
    f.channel(1, 1).channel(2, 1).channel(3, 1).end();
    ASSERT_EQ(deliver(f), 0);
    ASSERT_EQ(deliver(f), 0);
    ASSERT_EQ(deliver(f), 0);
    FrameBytes list;
    // One 34-byte entry for channel 1, the same layout as a registration entry.
    list.u16(1).fill(32);
    h().purge(list.bytes.data(), 1);
    const auto merged = retrieve();
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].tag, 3);  // the last entry moved into the place of channel 1
    EXPECT_EQ(merged[1].tag, 2);
}

// Discard empties the pool and the store and returns the state to idle. A later delivery is handed
// out normally.
TEST_F(HandOut, DiscardDropsEverythingAndStartsAgain) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(deliver_channel(5, 10), 0);
    h().discard();
    EXPECT_EQ(h().state(), HandOutState::idle);
    EXPECT_EQ(h().pool().pool_bytes(), 0u);
    EXPECT_EQ(h().store().channel_bytes(), 0u);
    EXPECT_TRUE(retrieve().empty());
    ASSERT_EQ(deliver_channel(5, 2, 0, 50), 0);
    EXPECT_EQ(retrieve()[0].samples, counting(50, 2));
}

// A consumer that falls behind and catches up while frames keep coming: every
// sample arrives once and in order.
TEST_F(HandOut, NothingIsLostOrReorderedWhileMerging) {
    // Both counters wrap as uint16_t, like the samples, so the comparison stays valid past 65535.
    uint16_t next_delivered = 0;
    uint16_t next_expected = 0;
    uint32_t seen = 0;
    for (int round = 0; round < 400; ++round) {
        // 0 to 6 frames of 3 samples each round. Every eleventh frame carries 0x0004, so it is
        // held apart from the merged store.
        const int frames = round % 7;
        for (int i = 0; i < frames; ++i) {
            const uint16_t flags = (round + i) % 11 == 0 ? 0x0004 : 0;
            ASSERT_EQ(deliver_channel(5, 3, flags, next_delivered), 0);
            next_delivered = static_cast<uint16_t>(next_delivered + 3);
        }
        // 0 to 2 retrievals a round, so the consumer is sometimes idle, sometimes behind, and
        // sometimes catching up.
        for (int i = 0; i < round % 3; ++i) {
            for (const Block& b : retrieve()) {
                for (uint16_t s : b.samples) {
                    ASSERT_EQ(s, next_expected);
                    ++next_expected;
                    ++seen;
                }
            }
        }
    }
    // Four final retrievals hand out what is still stored or held apart.
    for (int i = 0; i < 4; ++i)
        for (const Block& b : retrieve())
            for (uint16_t s : b.samples) {
                ASSERT_EQ(s, next_expected);
                ++next_expected;
                ++seen;
            }
    EXPECT_EQ(next_expected, next_delivered);
    // Over 400 rounds about 1200 frames of 3 samples are delivered, so more than 1000 samples must
    // have been checked.
    EXPECT_GT(seen, 1000u);
}

}  // namespace
}  // namespace netvan::test
