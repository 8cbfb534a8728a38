// Channel data through the exports of the real libnetvan20.so: a session
// opened by name, its engine, retrieval and a C writer, the engine ended by
// deactivation and by closing the session while frames flow; the session set
// of user class 64.
#include <gtest/gtest.h>
#include <netvan20.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kvt/devsim/channel_data.h"
#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/simulator.h"
#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"

namespace {

const char* const Fleet = R"(
[device]
name = Data1
type = 25
address = 127.0.0.73
)";

// A 2-byte little-endian count, then one 34-byte entry per channel, starting with its
// little-endian number. The count need not match the entries: channelList({}, 571) gives just the
// bytes 59 and 2 (571 is 2 * 256 + 59), which the register call refuses with ETHER_ERR_RANGE.
std::vector<uint8_t> channelList(const std::vector<uint16_t>& channels, uint16_t count) {
    std::vector<uint8_t> list(2 + 34 * channels.size(), 0);
    list[0] = static_cast<uint8_t>(count);
    list[1] = static_cast<uint8_t>(count >> 8);
    for (size_t i = 0; i < channels.size(); ++i) {
        list[2 + 34 * i] = static_cast<uint8_t>(channels[i]);
        list[3 + 34 * i] = static_cast<uint8_t>(channels[i] >> 8);
    }
    return list;
}

// Each channel's samples must be consecutive 16-bit counter values starting at 0, since next
// default-initialises to 0; one mismatch clears ok for good.
struct Counters {
    // Taken on the receive thread, read by the test after a synchronisation.
    std::mutex mutex;
    std::map<uint16_t, uint16_t> next;
    std::map<uint16_t, uint64_t> seen;
    bool ok = true;
    void take(uint16_t channel, uint32_t count, const uint16_t* samples) {
        std::lock_guard guard(mutex);
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t value = 0;
            std::memcpy(&value, samples + i, 2);
            // The expected value wraps from 65535 to 0, so across 2000 * 32 + 1000 * 32 = 96000
            // samples a channel's expectation goes round once.
            if (value != next[channel]++) ok = false;
        }
        seen[channel] += count;
    }
};

class LibraryChannels : public ::testing::Test {
protected:
    void SetUp() override {
        // registered becomes true only after a successful registration, so TearDown unregisters
        // only what SetUp registered.
        if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
        KLTCP_AddIPResolverData("kvt-test-unused", "");
        kvt::devsim::Dispatcher dispatcher = kvt::devsim::device_protocol();
        streams = kvt::devsim::add_channel_data(dispatcher);
        std::string error;
        // The simulator runs the dispatcher with channel data added, and its log is discarded.
        simulator = kvt::test::startOnFreePort(Fleet, error, dispatcher, {.log = [](std::string_view) {}});
        ASSERT_TRUE(simulator) << error;
        const std::string port = std::to_string(simulator->port());
        ASSERT_EQ(Ether_RegisterToNet("PC", 0, 1, 0, port.c_str(), &registration), 0);
        registered = true;
    }
    void TearDown() override {
        // The user class goes back to 1 because one test sets 64; each step is guarded because
        // SetUp may stop early.
        Ether_SetUserID(1);
        if (streams) streams->stop();
        if (registered) Ether_UnRegisterFromNet("PC", 1, 0, registration);
        if (simulator) simulator->stop();
        Ether_SetProtokoll(0, -1, 0);
    }
    kvt::devsim::Device& device() { return *simulator->device("Data1"); }

    std::unique_ptr<kvt::devsim::Simulator> simulator;
    std::shared_ptr<kvt::devsim::ChannelStreams> streams;
    uint32_t registration = 0;
    bool registered = false;
};

TEST_F(LibraryChannels, RetrievalWriterDeactivationAndClose) {
    Ether_SetUserID(1);
    const int32_t session = Ether_Open("Data1");
    ASSERT_GT(session, 0);
    // Both entries start at 9, so the checks show the call wrote each one: 1 and 0 before
    // activation, then 1 and 1 after.
    uint32_t info[2] = {9, 9};
    EXPECT_EQ(Ether_ACTGetInfo(session, info), 0);
    EXPECT_EQ(info[0], 1u);
    EXPECT_EQ(info[1], 0u);
    const void** none = nullptr;
    // Retrieval before activation is refused with KLTCP_ERR_CLOSED.
    EXPECT_EQ(Ether_ReceiveChannelData(session, 0, 0, none), KLTCP_ERR_CLOSED);
    const uint32_t parameters[4] = {};
    EXPECT_EQ(Ether_ACTActivate(session, nullptr), ETHER_ERR_NULLARG);
    ASSERT_EQ(Ether_ACTActivate(session, parameters), 0);
    // A second activation of an active session also succeeds.
    EXPECT_EQ(Ether_ACTActivate(session, parameters), 0);
    EXPECT_EQ(Ether_ACTGetInfo(session, info), 0);
    EXPECT_EQ(info[1], 1u);

    streams->set(device(), {.samples_per_block = 32, .frame_limit = 2000});
    const auto list = channelList({1, 2}, 2);
    ASSERT_EQ(Ether_ACTRegisterChannelList(session, 0, list.data()), 0);
    // The refused list leaves channels 1 and 2 registered, which the loop below relies on.
    EXPECT_EQ(Ether_ACTRegisterChannelList(session, 0, channelList({}, 571).data()), ETHER_ERR_RANGE);
    Counters counters;
    // The loop runs until channel 2 has 2000 frames of 32 samples; channel 1 must then have the
    // same count. Each descriptor's tag is its channel, and ETHER_TAG_END closes the table.
    while (counters.seen[2] < 2000u * 32) {
        const void* table = nullptr;
        ASSERT_EQ(Ether_ReceiveChannelData(session, 0, 0, &table), 0);
        for (auto* d = static_cast<const ETHER_BLOCK_DESCRIPTOR*>(table); d->tag != ETHER_TAG_END; ++d)
            counters.take(d->tag, d->count, static_cast<const uint16_t*>(d->payload));
    }
    EXPECT_TRUE(counters.ok);
    EXPECT_EQ(counters.seen[1], 2000u * 32);

    // A C writer from now on; the next frames reach it.
    struct Written {
        Counters counters;
        std::atomic<int> detached{0};
    } written;
    // Without this the writer's counters would expect 0 again; both channels stand at 64000 here.
    written.counters.next = counters.next;  // the samples go on where retrieval stopped
    ETHER_CHANNEL_WRITER_FUNCTIONS functions{};
    functions.context = &written;
    functions.channelBlock = [](void* c, uint32_t channel, uint32_t count, const uint16_t* samples, const void*,
                                const void*) -> int32_t {
        static_cast<Written*>(c)->counters.take(static_cast<uint16_t>(channel), count, samples);
        return 0;
    };
    functions.detach = [](void* c) { ++static_cast<Written*>(c)->detached; };
    ASSERT_EQ(Ether_ACTAttachWriterFunctions(session, &functions), 0);
    // The device has already sent 2000 frames, so raising the limit to 3000 gives the writer 1000
    // more frames, which is the 1000 * 32 checked below.
    streams->set(device(), {.samples_per_block = 32, .frame_limit = 3000});
    ASSERT_TRUE(streams->wait_frames_sent(device(), 3000, 20000));
    // Synchronising before reading under the lock makes the writer's counts final, as the Counters
    // comment requires.
    EXPECT_EQ(Ether_ACTSynchronisation(session, 60002), 0);
    {
        std::lock_guard guard(written.counters.mutex);
        EXPECT_EQ(written.counters.seen[1], 1000u * 32);
        EXPECT_TRUE(written.counters.ok);
    }

    // Deactivation ends the engine while frames flow.
    streams->set(device(), {.samples_per_block = 32});
    // Waiting until frame 4000 has gone out ensures frames are still flowing when the deactivation
    // comes.
    ASSERT_TRUE(streams->wait_frames_sent(device(), 4000, 20000));
    EXPECT_EQ(Ether_ACTDeactivate(session), 0);
    // The deactivation calls the writer's detach exactly once.
    EXPECT_EQ(written.detached, 1);
    // The device sees its data connection closed.
    EXPECT_TRUE(streams->wait_disconnected(device(), 10000));
    EXPECT_EQ(Ether_ACTGetInfo(session, info), 0);
    EXPECT_EQ(info[1], 0u);

    // Closing the session ends a new engine through the device link's call-back.
    ASSERT_EQ(Ether_ACTActivate(session, parameters), 0);
    ASSERT_EQ(Ether_ACTRegisterChannelList(session, 0, list.data()), 0);
    // Closing is delayed until 500 more frames have gone out, so the engine is busy when the
    // session closes.
    ASSERT_TRUE(streams->wait_frames_sent(device(), streams->frames_sent(device()) + 500, 20000));
    EXPECT_EQ(Ether_Close(session), 0);
    EXPECT_TRUE(streams->wait_disconnected(device(), 10000));
}

// The direct receive reads one frame at a time straight from a connection
// (here the device's data connection, opened by hand): every counter arrives
// once and in order, a malformed frame gives its code and the next frame is
// read whole, and a connection cut in the middle of a frame gives the device
// link's code.
TEST_F(LibraryChannels, DirectReceiveReadsFramesStraightFromTheConnection) {
    Ether_SetUserID(1);
    const int32_t session = Ether_Open("Data1");
    ASSERT_GT(session, 0);
    uint32_t port = 0;
    uint32_t mode = 0;
    // Activation reports the data port, and the test dials it itself with NetCall into data.
    ASSERT_EQ(KLTCP_ACTActivate(static_cast<uint32_t>(session), &port, &mode), 0);
    uint32_t data = KLTCP_NO_CONNECTION;
    ASSERT_EQ(NetCall(registration, "127.0.0.73", std::to_string(port).c_str(), &data), 0);
    constexpr uint64_t kFrames = 3000;
    constexpr uint64_t kCorrupt = 1234;
    // 3000 frames of 300 samples each, with frame 1234 made malformed.
    streams->set(device(), {.samples_per_block = 300, .frame_limit = kFrames, .corrupt_at_frame = kCorrupt});
    // Channel 60002 carries the frame counter; channels 1 and 2 carry samples.
    ASSERT_EQ(KLTCP_ACTRegisterChannelList(static_cast<uint32_t>(session), 0, channelList({1, 2, 60002}, 3).data()),
              0);
    Counters counters;
    // Odd frames go through Ether_ReceiveChannelDataEx and even ones through
    // Ether_ReceiveChannelData on the same connection handle. The first 4 bytes of channel 60002
    // go into a zeroed 64-bit counter, which must equal the frame number, counting from 1. A
    // failing call returns before that check.
    auto receive = [&](uint64_t frame) {
        void* table = nullptr;
        // Half of the frames through the frame type of Ether_ReceiveChannelData.
        const int r = frame % 2 ? Ether_ReceiveChannelDataEx(static_cast<int>(data), 0, &table)
                                : Ether_ReceiveChannelData(static_cast<int32_t>(data), 47, 0,
                                                           const_cast<const void**>(&table));
        if (r != 0) return r;
        uint64_t counter = 0;
        for (auto* d = static_cast<const ETHER_BLOCK_DESCRIPTOR*>(table); d->tag != ETHER_TAG_END; ++d) {
            if (d->tag == 60002)
                std::memcpy(&counter, d->payload, 4);
            else
                counters.take(d->tag, d->count, static_cast<const uint16_t*>(d->payload));
        }
        EXPECT_EQ(counter, frame);
        return r;
    };
    for (uint64_t frame = 1; frame <= kFrames; ++frame) {
        const int r = receive(frame);
        // The malformed frame is not counted, so each channel ends at (3000 - 1) * 300 = 899700
        // samples.
        if (frame == kCorrupt) {
            EXPECT_EQ(r, ETHER_ERR_FRAME);  // a lone unknown tag
            continue;
        }
        ASSERT_EQ(r, 0) << "frame " << frame;
    }
    EXPECT_TRUE(counters.ok);
    EXPECT_EQ(counters.seen[1], (kFrames - 1) * 300);
    EXPECT_EQ(counters.seen[2], (kFrames - 1) * 300);

    // Frame 3001 arrives whole; frame 3002 is cut, and its read gives KLTCP_ERR_EMPTYREAD.
    streams->set(device(), {.samples_per_block = 300, .cut_at_frame = kFrames + 2});
    EXPECT_EQ(receive(kFrames + 1), 0);
    EXPECT_EQ(receive(kFrames + 2), KLTCP_ERR_EMPTYREAD);
    EXPECT_TRUE(counters.ok);

    // table points at itself so it is not null; a null table pointer is refused with
    // ETHER_ERR_NULLARG.
    void* table = &table;
    EXPECT_EQ(Ether_ReceiveChannelDataEx(static_cast<int>(data), 0, nullptr), ETHER_ERR_NULLARG);
    EXPECT_EQ(Ether_ReceiveChannelDataEx(static_cast<int>(data), 1, &table), 0);  // frees the buffer
    // The hand-made connection is hung up before the session closes.
    NetHangup(data);
    EXPECT_EQ(Ether_Close(session), 0);
}

// Under user class 64, session 1234 is never opened, yet activation, info, receive and
// deactivation all answer 0. Registering a list and discarding give ETHER_ERR_ARG, while an
// over-long count still gives ETHER_ERR_RANGE.
TEST_F(LibraryChannels, SessionSetOfUserClass64) {
    Ether_SetUserID(64);
    const int32_t session = 1234;
    const uint32_t parameters[4] = {};
    EXPECT_EQ(Ether_ACTRegisterChannelList(session, 0, channelList({1}, 1).data()), ETHER_ERR_ARG);
    EXPECT_EQ(Ether_ACTActivate(session, parameters), 0);
    EXPECT_EQ(Ether_ACTActivate(session, parameters), 0);
    uint32_t info[2] = {};
    EXPECT_EQ(Ether_ACTGetInfo(session, info), 0);
    EXPECT_EQ(info[0], 1u);
    EXPECT_EQ(info[1], 1u);
    // The pointer starts at info, so the check shows the receive left it untouched.
    const void* untouched = &info;
    EXPECT_EQ(Ether_ReceiveChannelData(session, 0, 0, &untouched), 0);
    EXPECT_EQ(untouched, &info);
    EXPECT_EQ(Ether_ACTRegisterChannelList(session, 0, channelList({}, 571).data()), ETHER_ERR_RANGE);
    EXPECT_EQ(Ether_ACTDiscardData(session), ETHER_ERR_ARG);
    EXPECT_EQ(Ether_ACTDeactivate(session), 0);
    EXPECT_EQ(Ether_ACTGetInfo(session, info), 0);
    EXPECT_EQ(info[1], 0u);
}

// With the protocol set by Ether_SetProtokoll(0, -1, 0), activation is refused with ETHER_ERR_ARG,
// while synchronisation and the buffer release still return 0.
TEST(LibraryChannelsNetbios, EngineNeedsTcpIp) {
    Ether_SetProtokoll(0, -1, 0);
    Ether_SetUserID(1);
    const uint32_t parameters[4] = {};
    EXPECT_EQ(Ether_ACTActivate(7, parameters), ETHER_ERR_ARG);
    EXPECT_EQ(Ether_ACTSynchronisation(7, 60002), 0);
    void* table = nullptr;
    EXPECT_EQ(Ether_ReceiveChannelDataEx(7, 1, &table), 0);
}

}  // namespace
