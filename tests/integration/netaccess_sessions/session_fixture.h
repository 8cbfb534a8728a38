// Simulated devices on a free port and a registration of the network access
// library to them (protocol 1); the sessions a test opened are closed after it.
#pragma once

#include <gtest/gtest.h>
#include <netvan20.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvt/devsim/device.h"
#include "kvt/devsim/simulator.h"

namespace netvan::test {

// Dev1 (127.0.0.5) shows the connection-type word, Dev2 (127.0.0.6) does not,
// Lock1 (127.0.0.7) shows it and demands the log-in with "hall-3".
extern const char* const SessionFleet;
inline constexpr const char* LockPassword = "hall-3";

// The simulator's status datagrams, counted per device name.
struct StatusCounter {
    std::atomic<int> dev1{0};
    std::atomic<int> others{0};
};

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string port() const { return std::to_string(simulator->port()); }
    kvt::devsim::Device& device(const char* name) { return *simulator->device(name); }
    // Whether the device received a connection type request (command 71), and
    // the type it asked for, since its log was cleared.
    std::vector<std::uint32_t> typesRequested(const char* name);
    // Waits (bounded) until Dev1 has counted `count` status datagrams.
    bool waitForStatusCount(int count);
    // Ether_OpenConnection that remembers the session for the end of the test.
    std::int32_t open(const char* name, std::int32_t type, std::int32_t& session,
                      ETHER_CONNECT_STATUS_BLOCK& block);
    void keep(std::int32_t session) {
        if (session != -1) sessions.push_back(session);
    }

    std::unique_ptr<kvt::devsim::Simulator> simulator;
    std::shared_ptr<StatusCounter> statusCount = std::make_shared<StatusCounter>();
    std::uint32_t registration = 0xFFFFFFFFu;
    std::vector<std::int32_t> sessions;
};

}  // namespace netvan::test
