// One or more simulated devices, started in-process on a free port, for the
// connection and command tests; and a connection to one of them through the
// exports of libkltcp20. The tests run only inside scripts/isolated.sh.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvt/devsim/dispatch.h"
#include "kvt/devsim/simulator.h"
#include "kvt/test/network_namespace.h"

namespace kltcp::test {

// True inside scripts/isolated.sh: only there may a test open sockets.
using kvt::test::inPrivateNetwork;

// Two devices: Dev1 on 127.0.0.5, Dev2 on 127.0.0.6.
extern const char* const TwoDevices;

// The device's requests since its log was cleared, each header and data.
std::vector<std::vector<std::uint8_t>> requestsOf(kvt::devsim::Device& device);

// A registration for the simulator's port; skips the test outside the
// private network. The name resolver is switched to memory only, so that no
// test touches the shared resolver file beside the library.
class SimulatorTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the fleet and registers (call from the test or a derived SetUp).
    void start(const char* fleet = TwoDevices);
    void start(const char* fleet, kvt::devsim::Dispatcher dispatcher);
    std::string port() const { return std::to_string(simulator->port()); }
    kvt::devsim::Device& device(const char* name = "Dev1") { return *simulator->device(name); }
    // NetCall to `name`; fails the test when it does not connect.
    std::uint32_t connect(const char* name = "127.0.0.5");
    // Sets the answer time-out of the process (restored at the end of the test).
    void answerTimeout(std::uint32_t milliseconds);

    std::unique_ptr<kvt::devsim::Simulator> simulator;
    std::uint32_t registration = 0xFFFFFFFFu;
    std::vector<std::uint32_t> connections;
};

}  // namespace kltcp::test
