#include "channel_device.h"

#include <kvt/platform.h>

#include <cstdlib>
#include <random>

#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/fleet.h"

namespace kltcp::test {
namespace {

bool inPrivateNetwork() {
    const char* value = std::getenv("KVT_ISOLATED");
    return value != nullptr && std::string(value) == "1";
}

constexpr const char* Fleet = R"(
[device]
name = Chan1
type = 25
address = 127.0.0.41
)";
constexpr const char* Address = "127.0.0.41";

}  // namespace

ClosedCounter::ClosedCounter() {
    void* library = kvt_library_load(KVT_BIN_DIR "/libkvt_test_channels_closed_counter.so");
    if (library == nullptr) return;  // stays loaded for the rest of the process
    count_ = reinterpret_cast<Count>(kvt_library_symbol(library, "kvt_test_closed_count"));
    reset_ = reinterpret_cast<Reset>(kvt_library_symbol(library, "kvt_test_closed_reset"));
}

const ClosedCounter& closedCounter() {
    static const ClosedCounter loaded;
    return loaded;
}

void ChannelDeviceTest::SetUp() {
    if (!inPrivateNetwork()) GTEST_SKIP() << "runs only inside scripts/isolated.sh";
    ASSERT_TRUE(closedCounter().loaded()) << "libkvt_test_channels_closed_counter.so";
    closedCounter().reset();
    // Any name switches the resolver to memory only, so that no test touches
    // the resolver file beside the library; this one is never used.
    KLTCP_AddIPResolverData("kvt-test-unused", "");
    start();
}

void ChannelDeviceTest::start() {
    kvt::devsim::FleetError fleetError;
    const auto fleet = kvt::devsim::parse_fleet(Fleet, fleetError);
    ASSERT_TRUE(fleet) << fleetError.text();
    kvt::devsim::Dispatcher dispatcher = kvt::devsim::device_protocol();
    channels_ = kvt::devsim::add_command_channels(dispatcher);
    replaceHandlers(dispatcher);
    std::mt19937 random(std::random_device{}());
    std::string error;
    for (int attempt = 0; attempt < 20 && !simulator_; ++attempt) {
        const auto port = static_cast<std::uint16_t>(20000 + random() % 40000);
        auto simulator = std::make_unique<kvt::devsim::Simulator>(
            *fleet, dispatcher, kvt::devsim::SimulatorOptions{.port = port, .log = [](std::string_view) {}});
        if (simulator->start(error)) simulator_ = std::move(simulator);
    }
    ASSERT_TRUE(simulator_) << error;
    device_ = simulator_->device("Chan1");
    const std::string port = std::to_string(simulator_->port());
    ASSERT_EQ(KLTCP_RegisterToNet(port.c_str(), &registration_), KLTCP_OK);
    registered_ = true;
    ASSERT_EQ(NetCall(registration_, Address, port.c_str(), &connection), KLTCP_OK);
    device_->requests().clear();
}

void ChannelDeviceTest::TearDown() {
    KLTCP_RegisterSysMonMonitor(nullptr);
    KLTCP_SetCooperationMode(0, 20, 5, 0, KLTCP_DEFAULT_RESPONSE_TIMEOUT_MS);
    if (connection != KLTCP_NO_CONNECTION) NetHangup(connection);
    if (registered_) KLTCP_UnRegisterFromNet(registration_);
    if (simulator_) simulator_->stop();
}

std::vector<Data> ChannelDeviceTest::takeRequests() {
    std::vector<Data> requests = device_->requests().recent();
    device_->requests().clear();
    return requests;
}

void ChannelDeviceTest::settle() {
    std::int32_t result = 1;
    ASSERT_EQ(KLTCP_ExecSystemCommand(connection, "ping", &result, 0), KLTCP_OK);
    ASSERT_EQ(result, 0);
}

void ChannelDeviceTest::expectClosed() {
    const std::uint8_t byte = 0;
    EXPECT_EQ(NetSend(connection, &byte, 1), KLTCP_ERR_NOTSOCK);
}

void ChannelDeviceTest::shortAnswerTimeout(std::uint32_t milliseconds) {
    KLTCP_SetCooperationMode(0, 20, 5, 0, milliseconds);
}

}  // namespace kltcp::test
