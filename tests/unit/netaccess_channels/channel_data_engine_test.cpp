// The engine over a scripted device link: open sequences, registration, poll
// requests, stopped channels, synchronisation, discard, writers and errors.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "channel_data/channel_data_engine.h"
#include "frame_bytes.h"
#include "packed_value.h"
#include "recording_writer.h"
#include "scripted_link.h"

namespace netvan::test {
namespace {

// Builds a registration list: a 16-bit count, then 34 bytes per channel (channel u16, interval
// u32, a zero u32 and 24 zero bytes). For example, {{1, 100}, {2, 1000}} gives 2 + 2 * 34 = 70
// bytes.
std::vector<uint8_t> channel_list(std::initializer_list<std::pair<uint16_t, uint32_t>> channels) {
    FrameBytes list;
    list.u16(static_cast<uint32_t>(channels.size()));
    for (const auto& [channel, interval] : channels) list.u16(channel).u32(interval).u32(0).fill(24);
    return list.bytes;
}

// Reads the channel numbers out of a sent poll request. The count is at byte 4 and the channels
// start at byte 14, two bytes each, so a request for 1 and 2 is 18 bytes long. The count is taken
// as it stands.
std::vector<uint16_t> listed(const std::vector<uint8_t>& request) {
    std::vector<uint16_t> channels;
    for (size_t i = 0; i < le16(&request[4]); ++i) channels.push_back(le16(&request[14 + 2 * i]));
    return channels;
}

// Retrieves until `done` holds for the result, for at most 5 s (the engine's
// receive thread works on its own).
template <typename Done>
int32_t retrieve_until(ChannelDataEngine& engine, const BlockDescriptor** out, Done done) {
    // The deadline ends the loop even if `done` never holds. The last result is then returned, so
    // the caller's assertion fails on a value instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int32_t r = 0;
    do {
        // Both trailing zeros are the plain retrieval arguments used throughout these tests.
        r = engine.retrieve(out, 0, 0);
        if (done(r)) return r;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < deadline);
    return r;
}

// Each open() builds a fresh engine over the same scripted link, so the script can be changed
// between opens. The constructor reports into `result`. That starts at 1, so an expected 0 proves
// it was written.
class Engine : public ::testing::Test {
protected:
    std::unique_ptr<ChannelDataEngine> open() {
        auto engine = std::make_unique<ChannelDataEngine>(1, "dev", 5, result, link);
        return engine;
    }
    // Shared with the engine. Tests that need a clean script or connection replace it before
    // calling open().
    std::shared_ptr<ScriptedLink> link = std::make_shared<ScriptedLink>();
    int32_t result = 1;
};

// Each block destroys its engine before the script changes. take_calls hands over the recorded
// calls and empties the record, so every block sees only its own open. The default script goes
// status, activate, netcall 5000 and yields data connection 77.
TEST_F(Engine, OpenSequences) {
    {
        auto engine = open();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(link->take_calls(), (std::vector<std::string>{"status", "activate", "netcall 5000"}));
        EXPECT_EQ(engine->data_connection(), 77);
    }
    // With attach_flag set, the open takes the attach path instead and asks for the port the link
    // names, 6001 here.
    link->attach_flag = 1;
    link->port = 6001;
    {
        auto engine = open();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(link->take_calls(), (std::vector<std::string>{"status", "attach", "call 6001", "type ID-1"}));
    }
    // A failing attach is reported as the open result, and no call follows it.
    link->attach_result = -3;
    {
        auto engine = open();
        EXPECT_EQ(result, -3);
        EXPECT_EQ(link->take_calls(), (std::vector<std::string>{"status", "attach"}));
    }
    link->attach_result = 0;
    // attach_result is reset so the open gets past attach again and reaches the connection type
    // check, whose -21 becomes the result.
    link->connection_type_answer = -21;
    {
        auto engine = open();
        EXPECT_EQ(result, -21);
    }
    // connection_type_answer is still -21 here, yet -3265 is reported, because the status call
    // fails first.
    link->status_result = -3265;
    {
        auto engine = open();
        EXPECT_EQ(result, -3265);
    }
}

// Mode 1 gets 0xE00000 bytes (14 MiB). Modes 0 and 2 get 0x200000 (2 MiB).
TEST_F(Engine, PushedModeHasTheLargerMemoryLimit) {
    for (const auto& [mode, limit] : {std::pair{0u, 0x200000u}, {1u, 0xE00000u}, {2u, 0x200000u}}) {
        link->mode = mode;
        auto engine = open();
        EXPECT_EQ(engine->memory_limit(), limit) << mode;
    }
}

// Operation 0 replaces the table, 1 adds and 2 removes. A table that would exceed 570 entries
// gives -5, while a bad count, an unknown operation or a null list gives -6.
TEST_F(Engine, ChannelTableLimitsAndRemoval) {
    auto engine = open();
    FrameBytes full;
    full.u16(570);
    // Fills the table to its size of 570 with channels 0..569.
    for (uint16_t c = 0; c < 570; ++c) full.u16(c).u32(10).u32(0).fill(24);
    EXPECT_EQ(engine->register_channels(0, full.bytes.data()), 0);
    // One more channel on top of 570 gives -5, not -6.
    EXPECT_EQ(engine->register_channels(1, channel_list({{900, 1}}).data()), -5);
    FrameBytes too_many;
    // A count of 571 is refused as a malformed list (-6) even though the bytes for every entry are
    // present.
    too_many.u16(571).fill(571 * 34);
    EXPECT_EQ(engine->register_channels(0, too_many.bytes.data()), -6);
    EXPECT_EQ(engine->register_channels(7, channel_list({{1, 1}}).data()), -6);
    EXPECT_EQ(engine->register_channels(0, nullptr), -6);

    ASSERT_EQ(engine->register_channels(0, channel_list({{1, 0}, {2, 0}, {3, 0}, {4, 0}}).data()), 0);
    // Removing channel 2 moves the last entry, 4, into its place, hence {1, 4, 3}.
    ASSERT_EQ(engine->register_channels(2, channel_list({{2, 0}}).data()), 0);
    EXPECT_EQ(engine->registered_channels(), (std::vector<uint16_t>{1, 4, 3}));
    // Adding a channel already in the table (3) keeps its place, so only 9 is appended.
    ASSERT_EQ(engine->register_channels(1, channel_list({{3, 5}, {9, 5}}).data()), 0);
    EXPECT_EQ(engine->registered_channels(), (std::vector<uint16_t>{1, 4, 3, 9}));
}

// With 60002 and 60008 registered, only selector entry 2 is on. Operation 3 with an empty list
// turns it off again.
TEST_F(Engine, PseudoChannelSelectorFollowsTheTable) {
    auto engine = open();
    ASSERT_EQ(engine->register_channels(0, channel_list({{60002, 0}, {60008, 0}}).data()), 0);
    const PseudoSelector selector = engine->selector();
    for (size_t i = 0; i < selector.on.size(); ++i) EXPECT_EQ(selector.on[i], i == 2) << i;
    ASSERT_EQ(engine->register_channels(3, channel_list({}).data()), 0);
    EXPECT_FALSE(engine->selector().on[2]);
}

// Channels 1 and 2 have intervals of 100 and 1000 in link time. A channel never asked for is due
// at once. Each sent request raises the sequence word at byte 12.
TEST_F(Engine, PollRequestsListDueChannels) {
    auto engine = open();
    ASSERT_EQ(engine->register_channels(0, channel_list({{1, 100}, {2, 1000}}).data()), 0);
    const BlockDescriptor* out = nullptr;
    // Answers the outstanding request with an empty frame and waits until the engine no longer
    // counts it as outstanding. Until then a retrieval sends no new request.
    auto answer = [&] {
        link->push({0xFF, 0xFF});
        engine->wait_no_request_outstanding();
    };
    ASSERT_EQ(engine->retrieve(&out, 0, 0), 0);  // both due: never asked for
    auto sent = link->take_sent();
    ASSERT_EQ(sent.size(), 1u);
    // 18 = 14 header bytes + 2 channels * 2 bytes.
    EXPECT_EQ(le16(&sent[0][0]), 56);
    EXPECT_EQ(le16(&sent[0][2]), 18);
    EXPECT_EQ(le16(&sent[0][12]), 1);
    EXPECT_EQ(listed(sent[0]), (std::vector<uint16_t>{1, 2}));
    answer();

    // At time 150 channel 1 is due (150 >= 100) but channel 2 is not (150 < 1000), so only 1 is
    // listed and bit 0x10 stays clear.
    link->now += 150;
    ASSERT_EQ(engine->retrieve(&out, 0, 0), 0);
    sent = link->take_sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(listed(sent[0]), (std::vector<uint16_t>{1}));
    EXPECT_EQ(le16(&sent[0][6]) & 0x10, 0);
    answer();

    link->now += 10;
    // A third argument of 1 lists every channel even though only 10 units have passed. It also
    // sets bit 0x10, and the sequence reaches 3.
    ASSERT_EQ(engine->retrieve(&out, 0, 1), 0);
    sent = link->take_sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(listed(sent[0]), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(le16(&sent[0][6]) & 0x10, 0x10);
    EXPECT_EQ(le16(&sent[0][12]), 3);
    answer();

    // Nothing due: nothing sent, the sequence stays.
    ASSERT_EQ(engine->retrieve(&out, 0, 0), 0);
    EXPECT_TRUE(link->take_sent().empty());
    EXPECT_EQ(engine->poll_sequence(), 3);
}

// A frame carrying pseudo value 60007 = 1 makes the next request list every channel. At time 200
// channel 2, with interval 100000, would otherwise not be listed.
TEST_F(Engine, RequestAllValueListsEveryChannel) {
    auto engine = open();
    ASSERT_EQ(engine->register_channels(0, channel_list({{1, 100}, {2, 100000}}).data()), 0);
    const BlockDescriptor* out = nullptr;
    ASSERT_EQ(engine->retrieve(&out, 0, 0), 0);
    link->take_sent();
    FrameBytes f;
    f.pseudo(60007, {1, 0}).end();
    link->push(f.bytes);
    engine->wait_no_request_outstanding();
    link->now += 200;
    ASSERT_EQ(engine->retrieve(&out, 0, 0), 0);
    auto sent = link->take_sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(listed(sent[0]), (std::vector<uint16_t>{1, 2}));
}

// Both channels have interval 0, so they are due on every retrieval.
TEST_F(Engine, FinishedChannelsStopUntilCommand44) {
    auto engine = open();
    ASSERT_EQ(engine->register_channels(0, channel_list({{1, 0}, {2, 0}}).data()), 0);
    const BlockDescriptor* out = nullptr;
    ASSERT_EQ(engine->retrieve(&out, 0, 0), 0);
    link->take_sent();
    FrameBytes f;
    // Channel 1's block carries flag 0x0004. After it is handed out, channel 1 drops out of the
    // requests until clear_stopped_marks.
    f.channel(1, 2, 0x0004).channel(2, 2).end();
    link->push(f.bytes);
    engine->wait_no_request_outstanding();
    // This retrieval hands out the frame (channel 1 first) and sends the next request in the same
    // call.
    ASSERT_EQ(engine->retrieve(&out, 0, 0), 0);
    ASSERT_EQ(copy_of(out[0].tag), 1);
    auto sent = link->take_sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(listed(sent[0]), (std::vector<uint16_t>{2}));
    link->push({0xFF, 0xFF});
    engine->wait_no_request_outstanding();
    engine->clear_stopped_marks();
    ASSERT_EQ(engine->retrieve(&out, 0, 0), 0);
    sent = link->take_sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(listed(sent[0]), (std::vector<uint16_t>{1, 2}));
}

// Process variables need link mode 1; mode 0 gives -4. Operation 0 sets the kProcessVars selector
// entry, operation 3 clears it, operation 9 gives -5, and a failing link register call passes its
// code through.
TEST_F(Engine, ProcessVariablesOnlyInPushedMode) {
    const uint32_t list[] = {2, 11, 12};
    {
        auto engine = open();
        EXPECT_EQ(engine->register_process_vars(0, list), -4);
    }
    link->mode = 1;
    auto engine = open();
    ASSERT_EQ(engine->register_process_vars(0, list), 0);
    EXPECT_TRUE(engine->selector().on[PseudoSelector::kProcessVars]);
    ASSERT_EQ(engine->register_process_vars(3, list), 0);
    EXPECT_FALSE(engine->selector().on[PseudoSelector::kProcessVars]);
    EXPECT_EQ(engine->register_process_vars(9, list), -5);
    link->register_result = -3265;
    EXPECT_EQ(engine->register_process_vars(1, list), -3265);
}

// The link answers the pseudo request with a marker frame. synchronise must return 0 well inside 5
// s, and its last link call is pseudo 60002.
TEST_F(Engine, PushedSynchronisationEndsWithTheMarker) {
    link->mode = 1;
    link->on_pseudo_request = {0xFB, 0xFF, 0xFF, 0xFF};
    auto engine = open();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine->synchronise(60002), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(link->take_calls().back(), "pseudo 60002");
}

// The three frames are pushed before the marker is requested. When synchronise returns, the
// receive thread has read them all, so discard has real frames to drop.
TEST_F(Engine, DiscardDropsReceivedFrames) {
    link->mode = 1;
    auto engine = open();
    FrameBytes f;
    f.channel(3, 4).end();
    for (int i = 0; i < 3; ++i) link->push(f.bytes);
    FrameBytes marker;
    marker.u16(65531).end();
    link->on_pseudo_request = marker.bytes;
    ASSERT_EQ(engine->synchronise(60002), 0);  // everything before the marker is in
    EXPECT_EQ(engine->discard(), 0);
    const BlockDescriptor* out = nullptr;
    ASSERT_EQ(engine->retrieve(&out, 0, 0), 0);
    // After discard a retrieval hands out only the end descriptor.
    EXPECT_EQ(copy_of(out[0].tag), kTagEnd);
    // 8192 is the capacity of a new pool buffer.
    EXPECT_LE(engine->pool_bytes(), 8192u);  // at most the buffer waiting for the next frame
}

// Without a writer, a receive error is held until the next retrieval returns it once, after which
// retrievals give 0 again. A hangup of connection 77 gives -3454 and sets the data connection to
// -1.
TEST_F(Engine, ReceiveErrorsWaitForTheNextRetrievalOrGoToTheWriter) {
    {
        auto engine = open();
        link->push({0x34, 0x12, 0xFF, 0xFF});  // channel 0x1234: malformed
        const BlockDescriptor* out = nullptr;
        EXPECT_EQ(retrieve_until(*engine, &out, [](int32_t r) { return r != 0; }), kFrameError);
        EXPECT_EQ(engine->retrieve(&out, 0, 0), 0);
        EXPECT_EQ(engine->data_connection(), 77);  // a frame error leaves the connection open
        link->hangup(77);
        EXPECT_EQ(retrieve_until(*engine, &out, [](int32_t r) { return r != 0; }), -3454);
        EXPECT_EQ(engine->data_connection(), -1);
    }
    // A fresh link, since connection 77 of the old one has been hung up.
    link = std::make_shared<ScriptedLink>();
    auto engine = open();
    RecordingWriter writer;
    ASSERT_EQ(engine->attach_writer(&writer), 0);
    // With a writer attached, the error goes to the writer as "error -800".
    link->push({0xFE, 0xFF});
    // Makes sure the receive thread has read the pushed bytes before the engine is destroyed.
    link->wait_drained();
    // Destroying the engine detaches the writer, so "detach" is its last call.
    engine.reset();
    const auto calls = writer.take();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "error -800");
    EXPECT_EQ(calls.back(), "detach");
}

// The receive thread reads as much as the connection has, past the end of a
// frame; whatever pieces the bytes come in, every frame keeps its bounds, and
// the frame after a malformed one is read from the byte after the bytes the
// parser refused.
TEST_F(Engine, FramesKeepTheirBoundsWhateverPiecesTheBytesComeIn) {
    // channel(5, 2000) is 2 + 4 + 4000 + 2 = 4008 bytes, longer than any of the receive limits
    // below except UINT32_MAX.
    FrameBytes stream;
    stream.channel(3, 4, 0, 10).end();
    stream.u16(0x1234).end();  // a tag no block has: the parser refuses it, FF FF is an empty frame
    stream.channel(5, 2000, 0, 7).channel(6, 1).end();
    stream.channel(3, 1, 0, 14).end();
    // Between the error and the next "begins" the expected list has nothing, so the empty frame
    // after the refused tag produces no writer calls.
    const std::vector<std::string> expected = {"begins", "block 3 4",    "ends",      "error " + std::to_string(kFrameError),
                                               "begins", "block 5 2000", "block 6 1", "ends",
                                               "begins", "block 3 1",    "ends"};
    // Receive limits: no limit, single bytes, 7 bytes (cutting across 16- and 32-bit fields), and
    // 4011 bytes.
    for (const uint32_t most : {UINT32_MAX, 1u, 7u, 4011u}) {
        SCOPED_TRACE("at most " + std::to_string(most) + " bytes a receive");
        link = std::make_shared<ScriptedLink>();
        link->mode = 1;
        link->receive_most = most;
        RecordingWriter writer;  // outlives the engine, whose receive thread may still call it
        auto engine = open();
        ASSERT_EQ(engine->attach_writer(&writer), 0);
        link->push(stream.bytes);
        std::vector<std::string> calls;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Collects writer calls until as many as expected have arrived or 5 s have passed. A short
        // list then fails on comparison.
        while (calls.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
            const auto more = writer.take();
            calls.insert(calls.end(), more.begin(), more.end());
            std::this_thread::yield();
        }
        EXPECT_EQ(calls, expected);
    }
}

// The first writer sees the data frame and the empty marker frame. It is detached when the second
// writer is attached.
TEST_F(Engine, WritersAreToldWhenTheyAreLetGo) {
    link->mode = 1;
    auto engine = open();
    RecordingWriter first;
    RecordingWriter second;
    ASSERT_EQ(engine->attach_writer(&first), 0);
    FrameBytes f;
    f.channel(2, 1).end();
    FrameBytes marker;
    marker.u16(65531).end();
    link->on_pseudo_request = marker.bytes;
    link->push(f.bytes);
    // synchronise makes sure the pushed frame has reached the first writer before the switch.
    ASSERT_EQ(engine->synchronise(60002), 0);
    ASSERT_EQ(engine->attach_writer(&second), 0);
    EXPECT_EQ(first.take(), (std::vector<std::string>{"begins", "block 2 1", "ends", "begins", "ends", "detach"}));
    link->push(f.bytes);
    ASSERT_EQ(engine->synchronise(60002), 0);
    // Attaching null lets the second writer go with "detach". The first writer gets nothing more
    // after its own detach.
    ASSERT_EQ(engine->attach_writer(static_cast<ChannelDataWriter*>(nullptr)), 0);
    EXPECT_EQ(second.take(), (std::vector<std::string>{"begins", "block 2 1", "ends", "begins", "ends", "detach"}));
    EXPECT_TRUE(first.take().empty());
}

TEST_F(Engine, ChannelPropertiesSetThePvReference) {
    // Query writes key 42 and result -77 and returns query_result. Read writes key + what and
    // returns 5.
    struct Properties : ChannelProperties {
        int32_t query_result = 1;
        int32_t Query(uint32_t* key, int32_t* result) override {
            *key = 42;
            *result = -77;
            return query_result;
        }
        int32_t Read(uint32_t key, uint32_t what, uint32_t* value) override {
            *value = key + what;
            return 5;
        }
    } properties;
    auto engine = open();
    // With Query returning 1, the call returns Read's 5.
    EXPECT_EQ(engine->set_channel_properties(&properties), 5);
    properties.query_result = 0x10000;
    // With Query returning 0x10000, the call returns the -77 that Query wrote.
    EXPECT_EQ(engine->set_channel_properties(&properties), -77);
}

}  // namespace
}  // namespace netvan::test
