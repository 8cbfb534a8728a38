/*
 * Starts a simulator with one device, Chan1, on a free port, with command channels added to its
 * device protocol, and connects the library to it at 127.0.0.41. SetUp checks that it runs in the
 * private network and that the closed counter is loaded, then calls start. start builds the
 * dispatcher, lets a subclass replace handlers, starts the simulator, registers the port and calls
 * the device. TearDown undoes these steps in reverse order, after resetting the monitor and the
 * cooperation mode so the next test starts from the defaults. takeRequests, settle, expectClosed
 * and shortAnswerTimeout all act on that one connection and device.
 */
#include "channel_device.h"

#include <string_view>

#include "kvt/devsim/device_protocol.h"
#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"

namespace kltcp::test {
namespace {

// The address here must match Address, which NetCall uses to reach the device.
constexpr const char* Fleet = R"(
[device]
name = Chan1
type = 25
address = 127.0.0.41
)";
constexpr const char* Address = "127.0.0.41";

}  // namespace

void ChannelDeviceTest::SetUp() {
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "runs only inside scripts/isolated.sh";
    ASSERT_TRUE(closedCounter().loaded()) << kvt::test::kClosedCounterLibrary;
    // Reset so that the counts a test checks come only from that test's closes.
    closedCounter().reset();
    // Any name switches the resolver to memory only, so that no test touches
    // the resolver file beside the library; this one is never used.
    KLTCP_AddIPResolverData("kvt-test-unused", "");
    start();
}

void ChannelDeviceTest::start() {
    kvt::devsim::Dispatcher dispatcher = kvt::devsim::device_protocol();
    channels_ = kvt::devsim::add_command_channels(dispatcher);
    // Runs before startOnFreePort so that a subclass's handlers are already in the dispatcher the
    // simulator serves with.
    replaceHandlers(dispatcher);
    std::string error;
    // The log callback discards the simulator's output.
    simulator_ = kvt::test::startOnFreePort(Fleet, error, dispatcher, {.log = [](std::string_view) {}});
    ASSERT_TRUE(simulator_) << error;
    device_ = simulator_->device("Chan1");
    const std::string port = std::to_string(simulator_->port());
    ASSERT_EQ(KLTCP_RegisterToNet(port.c_str(), &registration_), KLTCP_OK);
    // Set only after registration succeeds; a failed ASSERT above returns early and leaves it
    // false, so TearDown unregisters only what was registered.
    registered_ = true;
    ASSERT_EQ(NetCall(registration_, Address, port.c_str(), &connection), KLTCP_OK);
    // Drops the requests made while connecting, so takeRequests sees only the test's own.
    device_->requests().clear();
}

void ChannelDeviceTest::TearDown() {
    KLTCP_RegisterSysMonMonitor(nullptr);
    // Restores the default answer timeout that shortAnswerTimeout may have lowered; the other
    // arguments are the same as in shortAnswerTimeout.
    KLTCP_SetCooperationMode(0, 20, 5, 0, KLTCP_DEFAULT_RESPONSE_TIMEOUT_MS);
    // NetHangup runs only if NetCall set a connection.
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
    // A one-byte NetSend on a closed connection must fail with KLTCP_ERR_NOTSOCK.
    EXPECT_EQ(NetSend(connection, &byte, 1), KLTCP_ERR_NOTSOCK);
}

void ChannelDeviceTest::shortAnswerTimeout(std::uint32_t milliseconds) {
    KLTCP_SetCooperationMode(0, 20, 5, 0, milliseconds);
}

}  // namespace kltcp::test
