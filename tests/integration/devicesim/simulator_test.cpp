// The default fleet served in-process: every device answers on its own
// address over UDP and TCP, broadcasts reach every device, and a stop ends
// everything at once.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "kvt/devsim/ipv4.h"
#include "kvt/posix_net.h"
#include "kvt/test/simulator_on_free_port.h"
#include "test_client.h"

namespace kvt::devsim::test {
namespace {

using DevsimDefaultFleet = DefaultFleetTest;

TEST_F(DevsimDefaultFleet, EveryDeviceAnswersDatagramsFromItsOwnAddress) {
    UdpClient client;
    ASSERT_TRUE(client.ok());
    // The simulator must create exactly one Device per entry in the fleet file.
    ASSERT_EQ(simulator_->devices().size(), default_fleet().devices.size());
    for (const Device* device : simulator_->devices()) {
        ASSERT_TRUE(client.send_to(device->address_net(), port_, {0x23, 0x14, 0x00, 0x7E}));
        const auto answer = client.receive(kAnswerWait);
        ASSERT_TRUE(answer) << device->name();
        EXPECT_EQ(answer->from_net, device->address_net()) << device->name();
        EXPECT_EQ(device->port(), port_);
        // Bytes 0 to 3 are header and answer type, so the echoed device name starts at offset 4.
        const std::string name(answer->bytes.begin() + 4, answer->bytes.end());
        EXPECT_EQ(name, device->name());
    }
}

TEST_F(DevsimDefaultFleet, DatagramsWithoutHandlerOrHeaderAreIgnored) {
    UdpClient client;
    const uint32_t address = simulator_->device("KVT-FIX1")->address_net();
    ASSERT_TRUE(client.send_to(address, port_, {0x23, 0x14, 0x01, 0x7E}));  // no handler
    ASSERT_TRUE(client.send_to(address, port_, {0x24, 0x14, 0x00, 0x7E}));  // wrong header
    ASSERT_TRUE(client.send_to(address, port_, {0x23, 0x14, 0x00, 0x7E}));  // answered
    const auto answer = client.receive(kAnswerWait);
    ASSERT_TRUE(answer);
    // 0x80 is the low byte of kEchoAnswer. It shows that this answer came from the echo datagram,
    // not from the other two.
    EXPECT_EQ(answer->bytes[2], 0x80);  // the only answer is that of the last datagram
    // A further 100 ms of silence confirms that the two ignored datagrams produced nothing.
    EXPECT_FALSE(client.receive(100));
}

TEST_F(DevsimDefaultFleet, BroadcastReachesEveryDeviceOnce) {
    UdpClient client;
    // 0xFFFFFFFF is the same in any byte order, so it is the limited broadcast address however
    // address_net is ordered.
    ASSERT_TRUE(client.send_to(0xFFFFFFFFu, port_, {0x23, 0x14, 0x00, 0x7E}));
    std::multiset<std::string> names;
    // The loop collects exactly one answer per device. The multiset keeps duplicates, so the count
    // check below can catch a device that answered twice.
    while (names.size() < simulator_->devices().size()) {
        const auto answer = client.receive(kAnswerWait);
        ASSERT_TRUE(answer) << "answers so far: " << names.size();
        names.emplace(answer->bytes.begin() + 4, answer->bytes.end());
    }
    for (const Device* device : simulator_->devices()) EXPECT_EQ(names.count(device->name()), 1u);
    // No extra answer may follow once every device has answered.
    EXPECT_FALSE(client.receive(100));
}

TEST_F(DevsimDefaultFleet, EveryDeviceServesTcpRequestsOnSeveralConnections) {
    for (const Device* device : simulator_->devices()) {
        // A device with a configured cut would close before a full echo, so it is left out here.
        if (device->config().faults.cut_after) continue;  // the device that breaks its answers
        auto first = TcpClient::connect(device->address_net(), port_);
        auto second = TcpClient::connect(device->address_net(), port_);
        ASSERT_TRUE(first && second) << device->name();
        // The 20000-byte request is sent first, on the other connection. The short one must still
        // be answered, showing that connections do not wait for each other.
        const std::vector<uint8_t> a = {1, 2, 3}, b(20000, 0x5A);
        ASSERT_TRUE(second->send(echo_request(b)));
        ASSERT_TRUE(first->send(echo_request(a)));
        EXPECT_EQ(first->receive(a.size(), kAnswerWait), a) << device->name();
        EXPECT_EQ(second->receive(b.size(), kAnswerWait), b) << device->name();
        // The connection stays for the next request.
        ASSERT_TRUE(first->send(echo_request(b)));
        EXPECT_EQ(first->receive(b.size(), kAnswerWait), b) << device->name();
    }
}

TEST_F(DevsimDefaultFleet, UnknownCommandClosesTheConnection) {
    auto client = TcpClient::connect(simulator_->device("KVT-OK1")->address_net(), port_);
    ASSERT_TRUE(client);
    // A frame whose command has no handler in echo_dispatcher leads the device to close the
    // connection.
    ASSERT_TRUE(client->send({0x34, 0x12, 8, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(client->closed_within(kAnswerWait));
}

TEST_F(DevsimDefaultFleet, StopEndsConnectionsAndLateAnswersAndFreesThePort) {
    Device* slow_device = simulator_->device("KVT-OK1");
    FaultKnobs slow;
    // 600000 ms (ten minutes) keeps the answer pending for longer than the test runs. The 5-second
    // limit on stop then shows that stop does not wait for it.
    slow.answer_delay_ms = 600000;
    slow_device->faults().set(slow);
    auto waiting = TcpClient::connect(slow_device->address_net(), port_);
    auto idle = TcpClient::connect(simulator_->device("KVT-NEW1")->address_net(), port_);
    ASSERT_TRUE(waiting && idle);
    ASSERT_TRUE(waiting->send(echo_request({1})));
    // The 200 ms wait confirms the answer is really being held before stop is called.
    EXPECT_TRUE(waiting->receive(1, 200).empty());

    const auto before = std::chrono::steady_clock::now();
    simulator_->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_FALSE(simulator_->running());
    EXPECT_TRUE(waiting->closed_within(kAnswerWait));
    EXPECT_TRUE(idle->closed_within(kAnswerWait));

    // The same port serves a new simulator at once.
    SimulatorOptions options;
    options.port = port_;
    options.log = [](std::string_view) {};
    Simulator again(default_fleet(), echo_dispatcher(), options);
    std::string error;
    // A start on the same port succeeding shows that stop released every listening socket.
    EXPECT_TRUE(again.start(error)) << error;
}

TEST_F(DevsimDefaultFleet, SecondSimulatorOnTheSamePortFailsAndLeavesNothingOpen) {
    SimulatorOptions options;
    options.port = port_;
    options.log = [](std::string_view) {};
    Simulator second(default_fleet(), echo_dispatcher(), options);
    std::string error;
    EXPECT_FALSE(second.start(error));
    EXPECT_NE(error.find("TCP 127.0.0.2:" + std::to_string(port_)), std::string::npos) << error;
    EXPECT_FALSE(second.running());
    // The first one still serves.
    auto client = TcpClient::connect(simulator_->device("KVT-FIX1")->address_net(), port_);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->send(echo_request({9})));
    EXPECT_EQ(client->receive(1, kAnswerWait), std::vector<uint8_t>{9});
}

TEST(DevsimFiles, DeviceFoldersLieBelowTheRoot) {
    std::string error;
    const auto given = std::filesystem::temp_directory_path() /
                       ("devsim-root-" + std::to_string(kvt::test::randomHighPort()));
    {
        // The inner scope destroys this simulator before the checks below, which look at a root
        // that was passed in.
        auto simulator = start_on_free_port(default_fleet(), error, given);
        ASSERT_TRUE(simulator) << error;
        for (const Device* device : simulator->devices()) {
            // Device folders are compared against the canonical form of the given root, so any
            // symlinks in the temporary path are resolved.
            EXPECT_EQ(device->files().root(), std::filesystem::canonical(given) / device->name());
            EXPECT_TRUE(std::filesystem::is_directory(device->files().root()));
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(given));  // a given root is kept
    std::filesystem::remove_all(given);

    // Without a root, the simulator makes a temporary one, and stop removes it.
    auto simulator = start_on_free_port(default_fleet(), error);
    ASSERT_TRUE(simulator) << error;
    const std::filesystem::path temporary = simulator->root();
    EXPECT_TRUE(std::filesystem::is_directory(temporary / "KVT-FIX1"));
    simulator->stop();
    EXPECT_FALSE(std::filesystem::exists(temporary));  // a temporary root goes at stop
}

TEST(DevsimStart, AddressThatCannotBeBoundIsReported) {
    Fleet fleet = default_fleet();
    // Keeping only two devices makes the first bind succeed and the second fail on an address no
    // interface holds.
    fleet.devices.resize(2);
    fleet.devices[1].address_net = address_of("192.0.2.1");  // on no interface of the namespace
    SimulatorOptions options;
    options.port = kvt::test::randomHighPort();
    options.log = [](std::string_view) {};
    Simulator simulator(fleet, echo_dispatcher(), options);
    std::string error;
    EXPECT_FALSE(simulator.start(error));
    EXPECT_NE(error.find("192.0.2.1"), std::string::npos) << error;
    // The first device's sockets were closed again: its port can be listened on.
    const int fd = kvt_sock_open(KVT_SOCK_STREAM);
    // The bind succeeds only if the failed start closed the sockets it had already opened for the
    // first device.
    EXPECT_EQ(kvt_sock_bind(fd, fleet.devices[0].address_net, options.port), 0);
    kvt_sock_close(fd);
}

}  // namespace
}  // namespace kvt::devsim::test
