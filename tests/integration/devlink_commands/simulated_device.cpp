/*
 * Provides the fixture the command tests share. SetUp skips the test outside the private network
 * and switches name resolution to memory. start brings up a simulator on a free port and registers
 * to that port. connect opens a connection and records it, and TearDown hangs up each recorded
 * connection, unregisters if a registration was made, and restores the default answer time-out.
 * start must run before port, device or connect, because all three read the simulator.
 */
#include "simulated_device.h"

#include <kltcp20.h>

#include "kvt/devsim/device.h"
#include "kvt/devsim/device_protocol.h"
#include "kvt/test/simulator_on_free_port.h"

namespace kltcp::test {

const char* const TwoDevices = R"(
[device]
name = Dev1
long_name = First device
type = 24
address = 127.0.0.5

[device]
name = Dev2
type = 25
address = 127.0.0.6
)";

std::vector<std::vector<std::uint8_t>> requestsOf(kvt::devsim::Device& device) {
    return device.requests().recent();
}

void SimulatorTest::SetUp() {
    if (!inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
    // Any name switches the resolver to memory only; this one is never used.
    KLTCP_AddIPResolverData("kvt-test-unused", "");
}

void SimulatorTest::TearDown() {
    for (const std::uint32_t connection : connections) NetHangup(connection);
    // 0xFFFFFFFF is the value registration holds until start registers, so a test that was skipped
    // or failed earlier unregisters nothing.
    if (registration != 0xFFFFFFFFu) KLTCP_UnRegisterFromNet(registration);
    KLTCP_SetCooperationMode(0, 20, 5, 0, KLTCP_DEFAULT_RESPONSE_TIMEOUT_MS);
}

void SimulatorTest::start(const char* fleet) {
    start(fleet, kvt::devsim::device_protocol());
}

void SimulatorTest::start(const char* fleet, kvt::devsim::Dispatcher dispatcher) {
    std::string error;
    simulator = kvt::test::startOnFreePort(fleet, error, dispatcher);
    ASSERT_TRUE(simulator) << error;
    ASSERT_EQ(KLTCP_RegisterToNet(port().c_str(), &registration), 0);
}

std::uint32_t SimulatorTest::connect(const char* name) {
    std::uint32_t connection = KLTCP_NO_CONNECTION;
    EXPECT_EQ(NetCall(registration, name, port().c_str(), &connection), 0) << name;
    // Only connections that opened are kept, so TearDown never hangs up KLTCP_NO_CONNECTION.
    if (connection != KLTCP_NO_CONNECTION) connections.push_back(connection);
    return connection;
}

void SimulatorTest::answerTimeout(std::uint32_t milliseconds) {
    KLTCP_SetCooperationMode(0, 20, 5, 0, milliseconds);
}

}  // namespace kltcp::test
