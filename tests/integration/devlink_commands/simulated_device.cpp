#include "simulated_device.h"

#include <kltcp20.h>

#include <cstdlib>
#include <random>

#include "kvt/devsim/device.h"
#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/fleet.h"

namespace kltcp::test {

bool inPrivateNetwork() {
    const char* value = std::getenv("KVT_ISOLATED");
    return value != nullptr && std::string(value) == "1";
}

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

std::unique_ptr<kvt::devsim::Simulator> startSimulator(const std::string& fleetText, std::string& error,
                                                       kvt::devsim::Dispatcher dispatcher) {
    kvt::devsim::FleetError fleetError;
    const auto fleet = kvt::devsim::parse_fleet(fleetText, fleetError);
    if (!fleet) {
        error = "fleet: " + fleetError.text();
        return nullptr;
    }
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> highPort(20000, 59999);
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto simulator = std::make_unique<kvt::devsim::Simulator>(
            *fleet, dispatcher,
            kvt::devsim::SimulatorOptions{.port = static_cast<std::uint16_t>(highPort(random)), .log = {}});
        if (simulator->start(error)) return simulator;
    }
    return nullptr;
}

std::unique_ptr<kvt::devsim::Simulator> startSimulator(const std::string& fleetText, std::string& error) {
    return startSimulator(fleetText, error, kvt::devsim::device_protocol());
}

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
    if (registration != 0xFFFFFFFFu) KLTCP_UnRegisterFromNet(registration);
    KLTCP_SetCooperationMode(0, 20, 5, 0, KLTCP_DEFAULT_RESPONSE_TIMEOUT_MS);
}

void SimulatorTest::start(const char* fleet) {
    start(fleet, kvt::devsim::device_protocol());
}

void SimulatorTest::start(const char* fleet, kvt::devsim::Dispatcher dispatcher) {
    std::string error;
    simulator = startSimulator(fleet, error, std::move(dispatcher));
    ASSERT_TRUE(simulator) << error;
    ASSERT_EQ(KLTCP_RegisterToNet(port().c_str(), &registration), 0);
}

std::uint32_t SimulatorTest::connect(const char* name) {
    std::uint32_t connection = KLTCP_NO_CONNECTION;
    EXPECT_EQ(NetCall(registration, name, port().c_str(), &connection), 0) << name;
    if (connection != KLTCP_NO_CONNECTION) connections.push_back(connection);
    return connection;
}

void SimulatorTest::answerTimeout(std::uint32_t milliseconds) {
    KLTCP_SetCooperationMode(0, 20, 5, 0, milliseconds);
}

}  // namespace kltcp::test
