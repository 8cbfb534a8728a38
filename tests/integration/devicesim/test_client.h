// The PC side for the simulator's integration tests: plain sockets with
// bounded waits, a test dispatch table, and a simulator started on a free port.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvt/devsim/simulator.h"

namespace kvt::devsim::test {

inline constexpr uint16_t kEchoCommand = 0x7E01;   // answers the data that follows (data length in bytes)
inline constexpr uint16_t kEchoDatagram = 0x7E00;  // answers type 0x7E80 + the device's name
inline constexpr uint16_t kEchoAnswer = 0x7E80;

Dispatcher echo_dispatcher();
// The fleet of the default fleet file.
Fleet default_fleet();
// Starts `fleet` with the echo handlers and a silent log on a free high port
// (trying several); nullptr when none worked.
std::unique_ptr<Simulator> start_on_free_port(const Fleet& fleet, std::string& error,
                                              std::filesystem::path root = {});

std::vector<uint8_t> echo_request(const std::vector<uint8_t>& data);

class TcpClient {
  public:
    // Connected, or nothing.
    static std::unique_ptr<TcpClient> connect(uint32_t address_net, uint16_t port);
    ~TcpClient();
    bool send(const std::vector<uint8_t>& bytes);
    // Up to `count` bytes within `timeout_ms`; fewer when the peer closes or time runs out.
    std::vector<uint8_t> receive(size_t count, uint32_t timeout_ms);
    // True when the peer closed (or reset) within `timeout_ms`.
    bool closed_within(uint32_t timeout_ms);

  private:
    explicit TcpClient(int fd) : fd_(fd) {}
    int fd_;
};

class UdpClient {
  public:
    UdpClient();  // bound to 127.0.0.1 on a free port, broadcasts allowed
    ~UdpClient();
    bool ok() const { return fd_ >= 0; }
    bool send_to(uint32_t address_net, uint16_t port, const std::vector<uint8_t>& bytes);
    struct Received {
        std::vector<uint8_t> bytes;
        uint32_t from_net;
    };
    std::optional<Received> receive(uint32_t timeout_ms);

  private:
    int fd_ = -1;
};

uint32_t address_of(const std::string& dotted);

inline constexpr uint32_t kAnswerWait = 5000;  // ms; only reached when something is broken

// The default fleet with the echo handlers, started on a free port for each test.
class DefaultFleetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        simulator_ = start_on_free_port(default_fleet(), error);
        ASSERT_TRUE(simulator_) << error;
        port_ = simulator_->port();
    }

    std::unique_ptr<Simulator> simulator_;
    uint16_t port_ = 0;
};

}  // namespace kvt::devsim::test
