// Frames from simulated devices through the device link into the engine:
// pushed and polled, by retrieval and by a writer; every sample counter
// arrives once and in order, also when the consumer falls behind.
#include <atomic>
#include <fstream>
#include <thread>

#include <condition_variable>
#include <mutex>

#include "kvt/test/test_writers.h"
#include "session_commands/session_commands.h"
#include "stream_fixture.h"

namespace netvan::test {
namespace {

// Each pushed test runs 100000 frames with blocks of 4 samples, so every channel must count 400000
// samples; as a 16-bit counter that wraps past 65535 six times, and each wrap must still count on
// by one.
constexpr uint64_t kFrames = 100000;
constexpr uint32_t kSamples = 4;

// A writer that checks the counters of every block and the order of its calls.
class CheckingWriter : public kvt::test::QuietWriter {
public:
    // Runs on the engine's side; the code is kept under the mutex and the notify wakes wait_error.
    void Error(int32_t code) override {
        std::lock_guard guard(mutex);
        errors.push_back(code);
        changed.notify_all();
    }
    // A block that arrives outside FrameBegins/FrameEnds marks the order broken. Once a failure is
    // recorded, later blocks are not fed to the check, so wait_samples returns on the failure
    // instead of waiting out its 60 s for a count that stopped.
    int32_t ChannelBlock(uint32_t channel, uint32_t count, const uint16_t* samples, const void*,
                         const void*) override {
        if (!in_frame) order_broken = true;
        std::lock_guard guard(mutex);
        if (failure.empty() && !check.take(static_cast<uint16_t>(channel), count, samples)) failure = check.failure;
        changed.notify_all();
        return 0;
    }
    void FrameBegins() override {
        // A second FrameBegins without a FrameEnds between them is also out of order.
        if (in_frame) order_broken = true;
        in_frame = true;
    }
    void FrameEnds() override {
        if (!in_frame) order_broken = true;
        in_frame = false;
        // Counts complete frames only; the cut test expects 49 of them with the cut set at frame
        // 50.
        ++frames;
    }
    // The tests check this flag right after destroying the engine, so it must be set during the
    // engine's destruction.
    void Detach() override { detached = true; }

    bool wait_samples(uint16_t channel, uint64_t samples) {
        std::unique_lock guard(mutex);
        // True only if the count was reached with no failure; a timeout or a failed check both
        // give false.
        return changed.wait_for(guard, std::chrono::seconds(60),
                                [&] { return check.samples(channel) >= samples || !failure.empty(); }) &&
               failure.empty();
    }
    bool wait_error() {
        std::unique_lock guard(mutex);
        // Waits up to 20 s for the first error and does not look at the counter check.
        return changed.wait_for(guard, std::chrono::seconds(20), [&] { return !errors.empty(); });
    }

    std::mutex mutex;
    std::condition_variable changed;
    CounterCheck check;
    std::string failure;
    std::vector<int32_t> errors;
    bool in_frame = false;
    bool order_broken = false;
    // Atomic because the test thread reads it without taking the mutex.
    std::atomic<uint64_t> frames{0};
    std::atomic<bool> detached{false};
};

// The plain and the attaching open sequences must end in the same state: pushed mode (1), an open
// data connection and the pushed memory limit.
TEST_F(StreamTest, BothOpenSequencesReachTheDataConnection) {
    for (const char* address : {kPlainAddress, kAttachAddress}) {
        SCOPED_TRACE(address);
        auto engine = open_engine(address);
        EXPECT_EQ(engine->mode(), 1u);
        EXPECT_NE(engine->data_connection(), -1);
        EXPECT_EQ(engine->memory_limit(), ChannelDataEngine::kPushedLimit);
        // Five frames of 10 samples give the 50 samples of channel 3 that retrieve_all waits for.
        streams->set(device(address), {.samples_per_block = 10, .frame_limit = 5});
        const auto list = channel_list({3});
        ASSERT_EQ(engine->register_channels(0, list.data()), 0);
        CounterCheck check;
        EXPECT_TRUE(retrieve_all(*engine, check, 3, 50)) << check.failure;
    }
    // Only the attaching device is checked: one data connection, and its session record accepted
    // type 1 only.
    EXPECT_EQ(streams->connections(device(kAttachAddress)), 1u);
    EXPECT_EQ(streams->session().record(device(kAttachAddress)).accepted_types, (std::vector<uint32_t>{1}));
}

TEST_F(StreamTest, PushedFramesArriveOnceAndInOrderWhileTheConsumerKeepsUpAndFallsBehind) {
    auto engine = open_engine(kPlainAddress);
    // Channel 60002 is registered along with 0, 5 and 9; retrieve_all stops on 9, and 0 and 5 are
    // checked afterwards.
    const auto list = channel_list({0, 5, 9, 60002});
    streams->set(device(kPlainAddress), {.samples_per_block = kSamples, .frame_limit = kFrames});
    ASSERT_EQ(engine->register_channels(0, list.data()), 0);
    CounterCheck check;
    uint64_t behind_at = 0;
    // At the start and every 2000 retrievals the consumer stops until the device has
    // sent 3000 more frames, so that they are merged.
    auto stall = [&](uint64_t retrievals) {
        // Runs at retrieval 0 and then at 2000, 4000 and so on.
        if (retrievals % 2000 != 0) return;
        const uint64_t sent = streams->frames_sent(device(kPlainAddress));
        // Skips once fewer than 3000 frames remain: with 97001 sent, 100001 would exceed the
        // 100000 the device ever sends, so the wait could not succeed.
        if (sent + 3000 > kFrames) return;
        streams->wait_frames_sent(device(kPlainAddress), sent + 3000, 20000);
        ++behind_at;
    };
    ASSERT_TRUE(retrieve_all(*engine, check, 9, kFrames * kSamples, stall)) << check.failure;
    EXPECT_EQ(check.samples(0), kFrames * kSamples);
    EXPECT_EQ(check.samples(5), kFrames * kSamples);
    // Shows that at least one stall really made the consumer fall behind.
    EXPECT_GT(behind_at, 0u);
}

TEST_F(StreamTest, PushedFramesReachAWriterInOrder) {
    auto engine = open_engine(kAttachAddress);
    const auto list = channel_list({1, 2, 60000, 60001, 60004});
    CheckingWriter writer;
    ASSERT_EQ(engine->attach_writer(&writer), 0);
    // Waits on channel 2 and then checks channel 1, with both fed through the writer instead of
    // through retrieval.
    streams->set(device(kAttachAddress), {.samples_per_block = kSamples, .frame_limit = kFrames, .events_every = 7});
    ASSERT_EQ(engine->register_channels(0, list.data()), 0);
    EXPECT_TRUE(writer.wait_samples(2, kFrames * kSamples)) << writer.failure;
    EXPECT_EQ(writer.check.samples(1), kFrames * kSamples);
    EXPECT_FALSE(writer.order_broken);
    // Destroying the engine has to detach the writer.
    engine.reset();
    EXPECT_TRUE(writer.detached);
}

TEST_F(StreamTest, PolledFramesFollowThePollRequests) {
    // Set before the open, so that the session answers already report polled mode.
    set_mode(kPlainAddress, 0);
    auto engine = open_engine(kPlainAddress);
    EXPECT_EQ(engine->mode(), 0u);
    EXPECT_EQ(engine->memory_limit(), ChannelDataEngine::kPolledLimit);
    const auto list = channel_list({4, 7});
    streams->set(device(kPlainAddress), {.samples_per_block = 16});
    ASSERT_EQ(engine->register_channels(0, list.data()), 0);
    CounterCheck check;
    ASSERT_TRUE(retrieve_all(*engine, check, 7, 16 * 5000)) << check.failure;
    // Channel 4 may still trail by one block of 16 when channel 7 reaches 16 × 5000.
    EXPECT_GE(check.samples(4), 16u * 4999);
}

TEST_F(StreamTest, PolledChannelThatFinishesIsNoLongerAskedFor) {
    set_mode(kPlainAddress, 0);
    auto engine = open_engine(kPlainAddress);
    const auto list = channel_list({4, 7});
    // Each channel finishes after 3 blocks of 2, which is the 2 × 3 = 6 samples waited for below.
    streams->set(device(kPlainAddress), {.samples_per_block = 2, .finish_after_blocks = 3});
    ASSERT_EQ(engine->register_channels(0, list.data()), 0);
    CounterCheck check;
    ASSERT_TRUE(retrieve_all(*engine, check, 7, 2 * 3)) << check.failure;
    // Channel 7 finished with its third block; 4 as well: both are stopped,
    // so a few more retrievals ask for nothing.
    const BlockDescriptor* table = nullptr;
    for (int i = 0; i < 5; ++i) {
        engine->wait_no_request_outstanding();
        ASSERT_EQ(engine->retrieve(&table, 0, 0), 0);
    }
    // A retrieval that sends no poll request leaves the sequence as it is; once the stopped marks
    // are cleared, the next retrieval asks again and raises it by one.
    const uint16_t sequence = engine->poll_sequence();
    engine->wait_no_request_outstanding();
    ASSERT_EQ(engine->retrieve(&table, 0, 0), 0);
    EXPECT_EQ(engine->poll_sequence(), sequence);
    engine->clear_stopped_marks();
    ASSERT_EQ(engine->retrieve(&table, 0, 0), 0);
    EXPECT_EQ(engine->poll_sequence(), sequence + 1);
}

TEST_F(StreamTest, SynchronisationReturnsWithTheMarker) {
    auto engine = open_engine(kPlainAddress);
    const auto list = channel_list({2});
    streams->set(device(kPlainAddress), {.samples_per_block = 8, .frame_limit = 20});
    ASSERT_EQ(engine->register_channels(0, list.data()), 0);
    // All 20 frames are sent before the marker, so a single retrieval after synchronise must hold
    // 20 × 8 = 160 samples.
    ASSERT_TRUE(streams->wait_frames_sent(device(kPlainAddress), 20, 10000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine->synchronise(60002), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Every frame sent before the marker is in.
    CounterCheck check;
    const BlockDescriptor* table = nullptr;
    ASSERT_EQ(engine->retrieve(&table, 0, 0), 0);
    // The table ends at the first descriptor tagged kTagEnd.
    for (const BlockDescriptor* d = table; d->tag != kTagEnd; ++d) ASSERT_TRUE(check.take(d->tag, d->count, d->payload));
    EXPECT_EQ(check.samples(2), 20u * 8);
}

TEST_F(StreamTest, MalformedFramesAreReportedAndTheStreamGoesOn) {
    auto engine = open_engine(kPlainAddress);
    const auto list = channel_list({6});
    streams->set(device(kPlainAddress),
                 {.samples_per_block = 3, .frame_limit = 400, .corrupt_at_frame = 100, .refuse_next = true});
    ASSERT_EQ(engine->register_channels(0, list.data()), 0);
    CounterCheck check;
    std::vector<int32_t> errors;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (check.samples(6) < 399 * 3 && std::chrono::steady_clock::now() < deadline) {
        const BlockDescriptor* table = nullptr;
        const int32_t r = engine->retrieve(&table, 0, 0);
        // A failed retrieval hands out no table to read, so its code is recorded and the loop
        // retries.
        if (r != 0) {
            errors.push_back(r);
            continue;
        }
        for (const BlockDescriptor* d = table; d->tag != kTagEnd; ++d)
            ASSERT_TRUE(check.take(d->tag, d->count, d->payload)) << check.failure;
    }
    EXPECT_EQ(check.samples(6), 399u * 3);
    // Both errors must appear exactly once, the refusal first, and the data connection stays open
    // after them.
    EXPECT_EQ(errors, (std::vector<int32_t>{kRefusedError, kFrameError}));
    EXPECT_NE(engine->data_connection(), -1);
}

TEST_F(StreamTest, CutDataConnectionGivesTheDeviceLinkCode) {
    auto engine = open_engine(kAttachAddress);
    const auto list = channel_list({6});
    CheckingWriter writer;
    ASSERT_EQ(engine->attach_writer(&writer), 0);
    streams->set(device(kAttachAddress), {.samples_per_block = 500, .frame_limit = 100, .cut_at_frame = 50});
    ASSERT_EQ(engine->register_channels(0, list.data()), 0);
    ASSERT_TRUE(writer.wait_error());
    {
        // The engine's thread appends to errors under this mutex.
        std::lock_guard guard(writer.mutex);
        // The error code must lie strictly between -10000 and -3000.
        EXPECT_LT(writer.errors.front(), -3000);
        EXPECT_GT(writer.errors.front(), -10000);
    }
    EXPECT_EQ(engine->data_connection(), -1);
    EXPECT_EQ(writer.frames, 49u);
    engine.reset();
    EXPECT_TRUE(writer.detached);
}

TEST_F(StreamTest, EngineGoesAwayWhileFramesFlow) {
    // Two rounds: the engine is destroyed with its session still open, then after its session was
    // hung up first; both times the device must see its data connection closed.
    for (const bool hang_up_session : {false, true}) {
        auto engine = open_engine(kPlainAddress);
        const auto list = channel_list({1, 2, 3});
        ASSERT_EQ(engine->register_channels(0, list.data()), 0);
        streams->set(device(kPlainAddress), {.samples_per_block = 64});
        // The target is 500 above frames_sent because the count carries over from the first round.
        ASSERT_TRUE(streams->wait_frames_sent(device(kPlainAddress), streams->frames_sent(device(kPlainAddress)) + 500,
                                              10000));
        if (hang_up_session) {
            KLTCP_Hangup(sessions.back());
            // Removed so the fixture's list no longer holds the hung-up session.
            sessions.pop_back();
        }
        engine.reset();
        EXPECT_TRUE(streams->wait_disconnected(device(kPlainAddress), 10000));
    }
}

// The stream settings of a fleet entry: the device answers in polled mode
// and sends only the channels it has, in blocks of its size and flags.
TEST_F(StreamTest, FleetEntrySetsTheStream) {
    auto engine = open_engine(kFleetStreamAddress);
    EXPECT_EQ(engine->mode(), static_cast<uint32_t>(EngineMode::polled));
    // Channel 5 is registered, but the fleet entry gives the device only channels 0 and 1, so only
    // those two come back.
    const auto list = channel_list({0, 1, 5});
    ASSERT_EQ(engine->register_channels(0, list.data()), 0);
    const BlockDescriptor* table = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Retrieves until the first table that is not empty, or for 10 s.
    do {
        ASSERT_EQ(engine->retrieve(&table, 0, 0), 0);  // also sends the poll request
        if (table->tag != kTagEnd) break;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < deadline);
    std::vector<std::string> blocks;
    for (const BlockDescriptor* d = table; d->tag != kTagEnd; ++d)
        blocks.push_back(std::to_string(d->tag) + " " + std::to_string(d->count) + " " + std::to_string(d->flags));
    // 1024 is the block flag 0x0400 written in decimal.
    EXPECT_EQ(blocks, (std::vector<std::string>{"0 7 1024", "1 7 1024"}));
}

}  // namespace
}  // namespace netvan::test
