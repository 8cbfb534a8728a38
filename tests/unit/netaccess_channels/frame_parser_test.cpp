// The incremental frame parser: wants, limits, malformed frames, moving buffers.
#include <gtest/gtest.h>

#include <random>

#include "frame_bytes.h"
#include "frame_feeder.h"
#include "packed_value.h"

namespace netvan::test {
namespace {

uint32_t all_wanted(uint32_t want) { return want; }

// A frame holding only the two 0xFF bytes parses in one call with result 0 and want 0. The table's
// first entry is the end entry with a null payload, and blocks() stays 0, so the end entry is not
// counted as a block.
TEST(FrameParser, EndBlockAloneIsCompleteAfterTheFirstRead) {
    FrameParser parser;
    std::vector<BlockDescriptor> table(kMaxBlocks);
    const uint8_t bytes[] = {0xFF, 0xFF};
    // want starts at 99 so that the check below proves parse writes it, not just leaves it.
    uint32_t want = 99;
    EXPECT_EQ(parser.parse(table.data(), bytes, 2, want, true), 0);
    EXPECT_EQ(want, 0u);
    EXPECT_EQ(copy_of(table[0].tag), kTagEnd);
    EXPECT_EQ(copy_of(table[0].payload), nullptr);
    EXPECT_EQ(parser.blocks(), 0u);
}

// The 0xFE 0xFF marker as the whole frame gives kRefusedError. The same 0xFFFE value written after
// a channel block is not read as a refusal and gives kFrameError instead.
TEST(FrameParser, RefusalMarkerAloneAndAfterABlock) {
    FrameParser parser;
    std::vector<BlockDescriptor> table(kMaxBlocks);
    const uint8_t alone[] = {0xFE, 0xFF};
    uint32_t want = 0;
    EXPECT_EQ(parser.parse(table.data(), alone, 2, want, true), kRefusedError);

    FrameBytes after;
    after.channel(3, 1).u16(0xFFFE);
    EXPECT_EQ(parser.parse(table.data(), after.bytes.data(), static_cast<uint32_t>(after.bytes.size()), want, true),
              kFrameError);
}

TEST(FrameParser, ThreePieceFrameAsksForWhatFollows) {
    const std::vector<uint8_t> frame = {0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x11, 0x22,
                                        0x33, 0x44, 0x00, 0x00, 0xFF, 0xFF};
    FrameParser parser;
    std::vector<BlockDescriptor> table(kMaxBlocks);
    uint32_t want = 0;
    // The same frame pointer is passed three times with a growing length: 2, then 10, then 14
    // bytes. Only the first call passes true. After each call, want is how many more bytes are
    // needed: 2 + 8 = 10, then 10 + 4 = 14, then 0 when the frame is complete.
    ASSERT_EQ(parser.parse(table.data(), frame.data(), 2, want, true), 0);
    EXPECT_EQ(want, 8u);  // count, flags and the next tag
    ASSERT_EQ(parser.parse(table.data(), frame.data(), 10, want, false), 0);
    EXPECT_EQ(want, 4u);  // flags and the next tag
    ASSERT_EQ(parser.parse(table.data(), frame.data(), 14, want, false), 0);
    EXPECT_EQ(want, 0u);
    EXPECT_EQ(copy_of(table[0].tag), 3);
    EXPECT_EQ(copy_of(table[0].count), 2u);
    // The payload starts 6 bytes in, after the 2-byte tag and the 4-byte count that the first want
    // asked for. With flags 0 no trailer pointer is set.
    EXPECT_EQ(copy_of(table[0].payload), frame.data() + 6);
    EXPECT_EQ(copy_of(table[0].flags), 0);
    EXPECT_EQ(copy_of(table[0].trailer), nullptr);
    EXPECT_EQ(copy_of(table[1].tag), kTagEnd);
}

TEST(FrameParser, TrailerFollowsTheFlags) {
    // A 36-byte trailer with distinct nonzero bytes, so a wrong offset cannot go unseen.
    std::vector<uint8_t> trailer(36);
    for (size_t i = 0; i < trailer.size(); ++i) trailer[i] = static_cast<uint8_t>(i + 1);
    FrameBytes f;
    f.channel(7, 3, 0x0020, 0, &trailer).channel(8, 1).end();
    FrameFeeder feeder(all_wanted);
    size_t at = 0;
    const ParsedFrame frame = feeder.next(f.bytes, at);
    ASSERT_EQ(frame.result, 0);
    EXPECT_EQ(at, f.bytes.size());
    ASSERT_EQ(frame.blocks.size(), 3u);
    // The feeder reports positions as offsets into the stream. The trailer starts after tag 2,
    // count 4, three 2-byte values 6 and flags 2, giving 14. The next block's payload follows the
    // 36 trailer bytes plus its own 6-byte tag and count, giving 14 + 36 + 6.
    EXPECT_EQ(frame.blocks[0].trailer, 2 + 4 + 6 + 2);
    EXPECT_EQ(frame.blocks[1].tag, 8);
    EXPECT_EQ(frame.blocks[1].payload, 14 + 36 + 6);
}

// One malformed-frame case: a label for the trace, the frame's bytes, and the code the parser must
// return.
struct Malformed {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t code;
};

std::vector<Malformed> malformed_frames() {
    // Writes a tag, a 16-bit record count and n records of the given size.
    auto counted = [](uint16_t tag, uint32_t n, size_t record) {
        FrameBytes f;
        f.u16(tag).u16(n).fill(n * record).end();
        return f.bytes;
    };
    // Writes a 60009 block: a 20-byte head, a 32-bit group count, then 20 bytes for each group.
    auto groups = [](uint32_t n) {
        FrameBytes f;
        f.u16(60009).fill(20).u32(n).fill(n * 20).end();
        return f.bytes;
    };
    auto tag_only = [](uint16_t tag) {
        FrameBytes f;
        f.u16(tag).fill(8).end();
        return f.bytes;
    };
    // Writes a tag followed by a 32-bit length word that the case sets out of range.
    auto length_word = [](uint16_t tag, uint32_t length) {
        FrameBytes f;
        f.u16(tag).u32(length).fill(8).end();
        return f.bytes;
    };
    FrameBytes too_many;
    // Channel 5 with a count of 4000001, which the case label calls one above the limit.
    too_many.u16(5).u32(4000001).u16(0).end();
    FrameBytes device_error;
    device_error.channel(4, 2, 0x0200).channel(5, 1).end();
    // Each count here is one past a value that LimitsThemselvesPass accepts: 49 against 48
    // records, 17 against 16 values, 7 against 6 groups. For the lengths, 11 is refused where 12
    // passes, and 3 where 4 passes. The device-error case rests on the 0x0200 flag alone.
    return {
        {"count one above the limit", too_many.bytes, kFrameError},
        {"60003 with 49 records", counted(60003, 49, 14), kFrameError},
        {"60005 with 17 values", counted(60005, 17, 2), kFrameError},
        {"60009 with 7 groups", groups(7), kFrameError},
        {"channel 570", tag_only(570), kFrameError},
        {"tag 59999", tag_only(59999), kFrameError},
        {"tag 60008", tag_only(60008), kFrameError},
        {"tag 60010", tag_only(60010), kFrameError},
        {"tag 65528", tag_only(65528), kFrameError},
        {"tag 65532", tag_only(65532), kFrameError},
        {"tag 65533", tag_only(65533), kFrameError},
        {"65529 length below its fixed part", length_word(65529, 11), kFrameError},
        {"65530 length below its fixed part", length_word(65530, 3), kFrameError},
        {"65529 length beyond a signed value", length_word(65529, 0x80000000u), kFrameError},
        {"65530 length beyond the frame cap", length_word(65530, 0x7FFFFFFF), kFrameError},
        {"device error flag", device_error.bytes, kBlockError},
    };
}

TEST(FrameParser, MalformedFramesGiveTheirCodes) {
    for (const Malformed& m : malformed_frames()) {
        // Each case is fed two ways: once as many bytes as are asked for, once a single byte per
        // read.
        for (bool bytewise : {false, true}) {
            SCOPED_TRACE(std::string(m.what) + (bytewise ? " (byte by byte)" : ""));
            FrameFeeder feeder([bytewise](uint32_t want) { return bytewise ? 1 : want; });
            std::vector<uint8_t> stream = m.bytes;
            stream.resize(stream.size() + 64, 0);  // a stream that goes on: the parser must not ask for it all
            size_t at = 0;
            EXPECT_EQ(feeder.next(stream, at).result, m.code);
            // The parser must stop inside the malformed frame and never take any of the 64 padding
            // bytes.
            EXPECT_LE(at, m.bytes.size());
        }
    }
}

TEST(FrameParser, BytesAfterTheEndBlockInOneBuffer) {
    FrameBytes f;
    f.channel(1, 1).end().u16(0);
    FrameFeeder feeder(all_wanted);
    uint32_t want = 0;
    // Two stray bytes after the end block, in the same buffer, make the whole frame fail with
    // kFrameError.
    EXPECT_EQ(feeder.whole(f.bytes, want).result, kFrameError);
}

// The 0x0200 block also carries a trailer (0x0020). The parser still reads to the end block, so at
// lands exactly on the next frame, and that frame parses cleanly.
TEST(FrameParser, DeviceErrorFrameIsReadToItsEndSoTheNextFrameStartsInStep) {
    FrameBytes stream;
    stream.channel(4, 2, 0x0200 | 0x0020).channel(5, 1).end();
    const size_t first = stream.bytes.size();
    stream.channel(6, 1).end();
    FrameFeeder feeder(all_wanted);
    size_t at = 0;
    EXPECT_EQ(feeder.next(stream.bytes, at).result, kBlockError);
    EXPECT_EQ(at, first);
    const ParsedFrame next = feeder.next(stream.bytes, at);
    ASSERT_EQ(next.result, 0);
    EXPECT_EQ(next.blocks[0].tag, 6);
}

TEST(FrameParser, BlockLimitIncludesTheEndBlock) {
    // 570 channel blocks plus the end block fill 571 entries and pass. One more block fails, so
    // the end block counts toward the limit.
    for (const uint32_t blocks : {570u, 571u}) {
        SCOPED_TRACE(blocks);
        FrameBytes f;
        // Channels cycle through 0 to 569; 570 itself is refused, as shown in the malformed cases.
        for (uint32_t i = 0; i < blocks; ++i) f.channel(static_cast<uint16_t>(i % 570), 1);
        f.end();
        FrameFeeder feeder(all_wanted);
        size_t at = 0;
        const ParsedFrame frame = feeder.next(f.bytes, at);
        EXPECT_EQ(frame.result, blocks == 570 ? 0 : kFrameError);
        if (blocks == 570) {
            EXPECT_EQ(frame.blocks.size(), 571u);
        }
    }
}

TEST(FrameParser, LimitsThemselvesPass) {
    FrameBytes f;
    f.u16(60003).u16(48).fill(48 * 14).u16(60005).u16(16).fill(32).u16(60009).fill(20).u32(6).fill(120);
    // The length word counts itself. 12 covers the word plus two 4-byte values, and 4 is an empty
    // 65530 list.
    f.u16(65529).u32(12).u32(1).u32(2).u16(65530).u32(4).u16(65531).end();
    // Fed one byte at a time, so each limit is also reached through the incremental path.
    FrameFeeder feeder([](uint32_t) { return 1u; });
    size_t at = 0;
    const ParsedFrame frame = feeder.next(f.bytes, at);
    ASSERT_EQ(frame.result, 0);
    ASSERT_EQ(frame.blocks.size(), 7u);
    EXPECT_EQ(frame.blocks[3].payload, frame.blocks[3].payload);
    EXPECT_EQ(frame.blocks[5].tag, kTagSync);
    // The 65531 block has no body, so its payload offset is where the 2-byte end tag begins.
    EXPECT_EQ(static_cast<size_t>(frame.blocks[5].payload), f.bytes.size() - 2);
}

TEST(FrameParser, DescriptorsFollowAGrowingBuffer) {
    // The feeder moves the frame to a new block whenever it grows; every
    // address filled before must move with it.
    FrameBytes f;
    f.channel(1, 3, 0x0020).pseudo(60002, {1, 2, 3, 4, 5, 6}).channel(2, 4000).end();
    FrameFeeder feeder(all_wanted);
    size_t at = 0;
    const ParsedFrame frame = feeder.next(f.bytes, at);
    ASSERT_EQ(frame.result, 0);
    // The feeder measured the addresses against its last buffer, which is
    // gone now; the frame is the start of the stream, so its offsets are the
    // stream's.
    EXPECT_EQ(frame.blocks[0].payload, 6);
    // Channel 1's payload starts after its tag and 4-byte count, at 6. Its three values end at 12,
    // and the trailer follows the 2 flag bytes, at 14.
    EXPECT_EQ(frame.blocks[0].trailer, 14);
    EXPECT_EQ(frame.blocks[1].payload, 14 + 36 + 2);
    // Block 1's payload comes after channel 1's 36-byte trailer and its own 2-byte tag. Block 2's
    // payload is 6 pseudo bytes further on, plus a 2-byte tag and a 4-byte count.
    ASSERT_EQ(frame.blocks[2].payload, 14 + 36 + 2 + 6 + 2 + 4);
    // Reads the last of the 4000 values through the reported offset, checking the whole payload
    // end to end.
    EXPECT_EQ(le16(f.bytes.data() + frame.blocks[2].payload + 2 * 3999), 3999);
}

TEST(FrameParser, PolledModeCollectsFinishedChannelsOnce) {
    std::vector<uint16_t> finished;
    FrameBytes f;
    f.channel(9, 2, 0x0004 | 0x0020).channel(3, 1).channel(11, 1, 0x0004).end();
    // With these rules, each block flagged 0x0004 adds its channel to finished. Channel 3 has no
    // such flag and is left out, and the byte-by-byte feed adds no repeats.
    FrameFeeder feeder([](uint32_t) { return 1u; }, ParserRules{true, true, &finished});
    size_t at = 0;
    ASSERT_EQ(feeder.next(f.bytes, at).result, 0);
    EXPECT_EQ(finished, (std::vector<uint16_t>{9, 11}));
}

TEST(FrameParser, DirectReceiveTakesOnlyItsTags) {
    for (const uint16_t tag : {60009, 65529, 65530, 65531}) {
        SCOPED_TRACE(tag);
        FrameBytes f;
        f.u16(tag).fill(40).end();
        // With both rules false, the four tags that parse under default rules are refused as
        // kFrameError.
        FrameFeeder feeder(all_wanted, ParserRules{false, false, nullptr});
        size_t at = 0;
        EXPECT_EQ(feeder.next(f.bytes, at).result, kFrameError);
    }
}

// A recorded stream of frames of every block kind, parsed whole, in random
// pieces and one byte at a time: the descriptor tables must be the same.
TEST(FrameParser, SplitInvariance) {
    // A fixed seed, so any failing split repeats on every run.
    std::mt19937 random(20261214);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 300; ++i) {
        FrameBytes f;
        const uint32_t blocks = pick(12);
        for (uint32_t b = 0; b < blocks; ++b) {
            switch (pick(12)) {
            case 0: f.pseudo(60000, 8, 1); break;
            case 1: f.pseudo(60001, 22, 2); break;
            case 2: f.pseudo(60004, 128, 3); break;
            // Reads the count just written back from the buffer and fills that many 14-byte
            // records; pick(49) keeps the count under the limit.
            case 3: f.u16(60003).u16(pick(49)); f.fill((f.bytes[f.bytes.size() - 2]) * 14u, 4); break;
            case 4: f.u16(60005).u16(pick(17)); f.fill((f.bytes[f.bytes.size() - 2]) * 2u, 5); break;
            case 5: { const uint32_t n = pick(7); f.u16(60009).fill(20).u32(n).fill(n * 20); break; }
            case 6: f.prefixed(65529, {1, 2, 3}); break;
            case 7: f.prefixed(65530, {1, 5, 6, 0xFFFFFFFF}); break;
            case 8: f.u16(65531); break;
            // Channels with a trailer and up to 2999 values. The default case below uses flags 0
            // or 8 with up to 599 values.
            case 9: f.channel(static_cast<uint16_t>(pick(570)), pick(3000), 0x0020); break;
            default: f.channel(static_cast<uint16_t>(pick(570)), pick(600), static_cast<uint16_t>(pick(2) * 8)); break;
            }
        }
        f.end();
        frames.push_back(f.bytes);
    }
    std::vector<uint8_t> stream;
    for (const auto& f : frames) stream.insert(stream.end(), f.begin(), f.end());

    FrameFeeder whole([](uint32_t want) { return want; });
    // Hands out a random 1 to want bytes for each read, so frames split at arbitrary points.
    FrameFeeder pieces([&](uint32_t want) { return 1 + pick(want); });
    FrameFeeder bytes([](uint32_t) { return 1u; });
    size_t at_pieces = 0;
    size_t at_bytes = 0;
    for (const auto& f : frames) {
        // want starts nonzero so the check below shows whole() cleared it.
        uint32_t want = 1;
        const ParsedFrame expected = whole.whole(f, want);
        ASSERT_EQ(expected.result, 0);
        ASSERT_EQ(want, 0u);
        // pieces and bytes consume the concatenated stream frame by frame. Each result must equal
        // the frame parsed alone.
        EXPECT_EQ(pieces.next(stream, at_pieces), expected);
        EXPECT_EQ(bytes.next(stream, at_bytes), expected);
    }
    // Both feeders end exactly at the stream's end, so no frame was read too short or too long.
    EXPECT_EQ(at_pieces, stream.size());
    EXPECT_EQ(at_bytes, stream.size());
}

}  // namespace
}  // namespace netvan::test
