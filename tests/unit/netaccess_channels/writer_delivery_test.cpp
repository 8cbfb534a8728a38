// Delivery to a writer: the slots called for each block kind, in order, and
// the channel position table.
#include <gtest/gtest.h>

#include <algorithm>

#include "frame_bytes.h"
#include "packed_value.h"
#include "received_frame.h"
#include "recording_writer.h"

namespace netvan::test {
namespace {

class WriterDelivery : public ::testing::Test {
protected:
    // Copies the frame into a pool buffer and parses it through received_frame. It then passes the
    // table to deliver_to_writer, which also sets the two request_all fields, and gives the buffer
    // back to the pool.
    int32_t deliver(const FrameBytes& f) {
        FrameBuffer* b = received_frame(pool, f.bytes);
        EXPECT_NE(b, nullptr);
        const int32_t r = deliver_to_writer(context, b->table, has_request_all, request_all);
        pool.give_back(b);
        return r;
    }
    std::vector<std::string> calls_without(const std::string& prefix) {
        auto calls = writer.take();
        // rfind with position 0 acts as a starts-with test, so every call beginning with the
        // prefix is dropped.
        std::erase_if(calls, [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
        return calls;
    }

    FrameBufferPool pool;
    RecordingWriter writer;
    ChannelPositionTable positions;
    WriterContext context{&writer, &positions, nullptr, 7};
    bool has_request_all = false;
    uint16_t request_all = 0;
};

TEST_F(WriterDelivery, BlocksComeBetweenFrameBeginsAndEnds) {
    FrameBytes f;
    // The 60002 block becomes a single counter call, 4294967312 = 2^32 + 16. The 60007 block calls
    // no writer slot; it sets has_request_all with request_all 1. The 65529 block gives "pv 99 1
    // 7".
    f.channel(3, 2).pseudo(60002, {16, 0, 0, 0, 1, 0}).pseudo(60007, {1, 0}).prefixed(65529, {7, 99}).end();
    EXPECT_EQ(deliver(f), 0);
    EXPECT_EQ(writer.take(), (std::vector<std::string>{"begins", "block 3 2", "counter 4294967312", "pv 99 1 7",
                                                       "ends"}));
    EXPECT_TRUE(has_request_all);
    EXPECT_EQ(request_all, 1);
}

TEST_F(WriterDelivery, StatusBitsCallBothSlotsForEveryBit) {
    FrameBytes f;
    f.pseudo(60000, {5, 0, 0, 0, 0, 0, 0, 0}).end();
    deliver(f);
    const auto calls = writer.take();
    // 8 bytes give 64 bits: bit1 for the first 32 and bit2 for the next 32, plus begins and ends,
    // for 66 calls. The first byte 5 sets bits 0 and 2, so exactly two calls end in " 1".
    // calls[33] is the first bit2 call.
    ASSERT_EQ(calls.size(), 2u + 64u);
    EXPECT_EQ(calls[1], "bit1 0 1");
    EXPECT_EQ(calls[2], "bit1 1 0");
    EXPECT_EQ(calls[3], "bit1 2 1");
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.ends_with(" 1"); }), 2);
    EXPECT_EQ(calls[33], "bit2 0 0");
}

TEST_F(WriterDelivery, StatusCodesAndErrors) {
    FrameBytes f;
    f.pseudo(60001, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 2, 0}).end();
    deliver(f);
    // Dropping calls that start with "b" removes "begins", leaving only the error calls and
    // "ends".
    EXPECT_EQ(calls_without("b"), (std::vector<std::string>{"error 3", "error 2", "error 1", "ends"}));
    FrameBytes g;
    g.pseudo(60001, {0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}).end();
    deliver(g);
    // A nonzero status word gives a status call, and it comes after the error call.
    EXPECT_EQ(writer.take(), (std::vector<std::string>{"begins", "error 3", "status 9 1", "ends"}));
}

TEST_F(WriterDelivery, EventListsStopAtAnUnknownKind) {
    FrameBytes f;
    f.prefixed(65530, {1, 10, 11, 4, 1, 2, 3, 4, 9, 0, 0, 2, 5, 6}).end();
    deliver(f);
    // Kind 1 takes two values and kind 4 takes four. The unknown kind 9 ends the list, so the
    // values after it are never delivered.
    EXPECT_EQ(writer.take(), (std::vector<std::string>{"begins", "event1 10 11", "event4 1 2 3 4", "ends"}));
}

TEST_F(WriterDelivery, ValuesRecordsAndTriples) {
    FrameBytes f;
    f.pseudo(60005, {2, 0, 7, 0, 8, 0});
    f.u16(60006);
    for (uint32_t w = 1; w <= 6; ++w) f.u32(w);
    f.u16(60003).u16(1).u16(5);
    const double second = 2.5;
    const auto* d = reinterpret_cast<const uint8_t*>(&second);
    f.bytes.insert(f.bytes.end(), d, d + 8);
    f.u32(77).end();
    deliver(f);
    // Calls follow block order. The two 60005 values come with indexes 0 and 1. The six 60006
    // words make two triples, each printed as group, third word, first word, second word. The one
    // 60003 record gives first 5, third 77 and second 2.5.
    EXPECT_EQ(writer.take(), (std::vector<std::string>{"begins", "short 0 7", "short 1 8", "triple 0 3 1 2",
                                                       "triple 1 6 4 5", "record 0 5 77 2.500000", "ends"}));
}

TEST_F(WriterDelivery, SkippedBlocksAreNeitherCalledNorCounted) {
    FrameBytes f;
    f.channel(4, 10, 0x0080).channel(4, 3).end();
    deliver(f);
    // The 0x0080 block calls no slot and adds nothing to the position. Only the second block's 3
    // values count: 3 × 2 bytes = 6.
    EXPECT_EQ(writer.take(), (std::vector<std::string>{"begins", "block 4 3", "ends"}));
    EXPECT_EQ(copy_of(writer.last_position.byte_position), 6u);
}

TEST_F(WriterDelivery, PositionsStartFromTheTrailerAndCountOn) {
    std::vector<uint8_t> trailer(36, 0);
    trailer[0] = 0xA1;  // start word 0
    trailer[4] = 0xB2;  // start word 1
    trailer[8] = 0x33;  // block information word
    trailer[12] = 0x10; // counter low
    trailer[16] = 0x01; // counter high
    trailer[20] = 0x44; // time words (the restart flag hands them on)
    FrameBytes start;
    start.channel(7, 5, 0x0010 | 0x0020, 0, &trailer).end();
    deliver(start);
    EXPECT_EQ(copy_of(writer.last_position.channel), 7);
    // The start flag 0x0010 with a trailer sets the position from this block: 5 values × 2 bytes =
    // 10. The counter comes from trailer bytes 12 and 16, giving 2^32 + 16.
    EXPECT_EQ(copy_of(writer.last_position.byte_position), 10u);
    EXPECT_EQ(copy_of(writer.last_position.start_counter), (uint64_t{1} << 32) + 16);
    EXPECT_EQ(copy_of(writer.last_position.start_words[0]), 0xA1u);
    EXPECT_EQ(copy_of(writer.last_position.start_words[1]), 0xB2u);
    EXPECT_EQ(copy_of(writer.last_info.trailer8), 0x33u);
    EXPECT_EQ(copy_of(writer.last_info.time_words[0]), 0x44u);

    FrameBytes next;
    next.channel(7, 100).end();
    deliver(next);
    EXPECT_EQ(copy_of(writer.last_position.channel), 7);
    // The next block on channel 7 counts on from 10 by 100 × 2 bytes, reaching 210. The start
    // counter stays as it was.
    EXPECT_EQ(copy_of(writer.last_position.byte_position), 210u);
    EXPECT_EQ(copy_of(writer.last_position.start_counter), (uint64_t{1} << 32) + 16);

    struct Case {
        uint16_t flags;
        uint64_t position;
        int32_t channel;
    };
    // Flags 0x0001, 0x0400, and 0x0010 without a trailer leave the position at 210 on channel 7,
    // without adding the block's 4 values. 0x0002 resets it to 0 and sets the channel to -1.
    for (const Case c : {Case{0x0001, 210, 7}, Case{0x0400, 210, 7}, Case{0x0010, 210, 7}, Case{0x0002, 0, -1}}) {
        SCOPED_TRACE(c.flags);
        FrameBytes f;
        f.channel(7, 4, c.flags).end();
        deliver(f);
        EXPECT_EQ(copy_of(writer.last_position.byte_position), c.position);
        EXPECT_EQ(copy_of(writer.last_position.channel), c.channel);
    }
}

TEST_F(WriterDelivery, ResultOfTheLastChannelBlockIsTheFrameResult) {
    writer.channel_result = -33;
    FrameBytes f;
    f.channel(1, 1).end();
    // Whatever the writer's ChannelBlock returns comes back as deliver_to_writer's result.
    EXPECT_EQ(deliver(f), -33);
}

}  // namespace
}  // namespace netvan::test
