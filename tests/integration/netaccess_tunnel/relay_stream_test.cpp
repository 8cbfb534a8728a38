// Channel data streamed through kvt-remote-access: the device's data
// connection (its port + 1) goes through the relay like its command port, and
// every sample arrives in order.
#include <gtest/gtest.h>
#include <kltcp20.h>
#include <netvan20.h>

#include <string_view>

#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/fleet.h"
#include "kvt/test/child_count.h"
#include "kvt/test/network_namespace.h"
#include "settings_text.h"
#include "stream_fixture.h"
#include "tunnel_environment.h"

namespace netvan::test {
namespace {

class RelayStreamTest : public StreamTest {
  protected:
    void SetUp() override {
        tunnelEnvironment();
        if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
        KLTCP_AddIPResolverData("kvt-test-unused", "");
        // The channel-data handlers are added to the dispatcher before the Simulator is built from
        // it; the returned streams object sets each device's stream later, in the test.
        kvt::devsim::Dispatcher dispatcher = kvt::devsim::device_protocol();
        streams = kvt::devsim::add_channel_data(dispatcher);
        kvt::devsim::FleetError fleetError;
        const auto fleet = kvt::devsim::parse_fleet("[device]\nname = StreamDev\ntype = 25\naddress = 127.0.0.78\n",
                                                    fleetError);
        ASSERT_TRUE(fleet);
        kvt::devsim::SimulatorOptions options;
        // With no broadcast listener, the device is reached only through the settings that name
        // its address.
        options.broadcast_listener = false;
        options.log = [](std::string_view) {};
        simulator = std::make_unique<kvt::devsim::Simulator>(*fleet, dispatcher, options);
        std::string error;
        ASSERT_TRUE(simulator->start(error)) << error;
        // ownRegistration turns true only once registering succeeded, so an assertion failing
        // earlier in SetUp leaves TearDown with nothing to unregister.
        ASSERT_EQ(Ether_RegisterToNet("PC", 0, 1, 0, "1200", &registration), 0);
        ownRegistration = true;
    }
    void TearDown() override {
        // Sessions are hung up before the device is deleted and the registration dropped.
        for (const std::uint32_t session : sessions) NetHangup(session);
        sessions.clear();
        Ether_DeleteDevice("StreamDev");
        if (ownRegistration) Ether_UnRegisterFromNet("PC", 1, 0, registration);
        StreamTest::TearDown();
        // Every tunnel the library started must have ended by now, including the one opened in the
        // test.
        EXPECT_TRUE(kvt::test::childProcesses().empty()) << "a tunnel process was left behind";
    }
    bool ownRegistration = false;
};

TEST_F(RelayStreamTest, ChannelDataArrivesWholeThroughTheRelay) {
    const std::string settings = tunnelSettings("127.0.0.78", "0.0.0.0");
    DEVICE_DESCRIPTION description{};
    ASSERT_EQ(Ether_GetDeviceDescriptionEx(static_cast<std::int32_t>(registration), settings.c_str(), &description),
              0);
    ASSERT_STREQ(description.deviceName, "StreamDev");

    const std::int32_t session = Ether_Open("StreamDev");
    ASSERT_GT(session, 0);
    sessions.push_back(static_cast<std::uint32_t>(session));
    // Starts at 1 so the assertion below shows the engine really wrote a result of 0.
    std::int32_t opened = 1;
    ChannelDataEngine engine(registration, "StreamDev", session, opened);
    ASSERT_EQ(opened, 0);
    constexpr std::uint64_t kFrames = 400;
    constexpr std::uint32_t kSamplesPerBlock = 256;
    // 400 frames of 256 samples, so each channel should deliver 400 × 256 = 102400 samples through
    // the relay.
    streams->set(*simulator->device("StreamDev"), {.samples_per_block = kSamplesPerBlock, .frame_limit = kFrames});
    const auto list = channel_list({0, 1});
    ASSERT_EQ(engine.register_channels(0, list.data()), 0);
    CounterCheck check;
    // Fails if a sample is missing or out of order, and check.failure then says why.
    EXPECT_TRUE(retrieve_all(engine, check, 1, kFrames * kSamplesPerBlock)) << check.failure;
    EXPECT_EQ(check.samples(0), kFrames * kSamplesPerBlock);
    // Deselected before TearDown, whose check requires that no tunnel process is left.
    EXPECT_EQ(Ether_DeselectDevice("StreamDev"), 0);
}

}  // namespace
}  // namespace netvan::test
