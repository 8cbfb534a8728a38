// The client side of the NetBIOS device tests: a name of the test's own and
// raw control blocks for datagrams and session requests, and the fixture
// that puts an adapter (a bridge) into the private namespace and starts a
// fleet of devices in NetBIOS mode on it.
#pragma once

#include <gtest/gtest.h>
#include <kvt/netbios.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvt/devsim/simulator.h"

namespace kvt::test {

using Bytes = std::vector<std::uint8_t>;

std::array<std::uint8_t, NCBNAMSZ> nbName(const std::string& text);

struct Received {
    std::uint8_t code = 0xFF;
    Bytes bytes;
    std::string sender;  // datagrams: the sender's name (16 bytes)
};

// Little-endian words as bytes, and back.
Bytes wordsAsBytes(const std::vector<std::uint16_t>& words);
std::vector<std::uint16_t> bytesAsWords(const Bytes& bytes);
std::uint16_t u16At(const Bytes& bytes, std::size_t at);
std::uint32_t u32At(const Bytes& bytes, std::size_t at);

class NbClient {
  public:
    explicit NbClient(std::string name) : name_(std::move(name)) {}
    ~NbClient();
    std::uint8_t add();
    std::uint8_t number() const { return number_; }
    const std::string& name() const { return name_; }

    std::uint8_t sendDatagram(const std::string& to, const Bytes& data);
    // Posts a receive for datagrams to this name and waits `waitMs` for one.
    Received receiveDatagram(std::uint32_t waitMs, std::uint16_t size = 512);
    // Sends `data` to `to` and returns the first answer within `waitMs`.
    Received askDatagram(const std::string& to, const Bytes& data, std::uint32_t waitMs = 1000);

    // Opens a session to `device` with the receive time-out `rto` (500 ms units).
    std::uint8_t call(const std::string& device, std::uint8_t rto, std::uint8_t& lsn);
    // The request frame, chained with `data` when there is some.
    std::uint8_t request(std::uint8_t lsn, std::uint16_t code, std::uint16_t p1, std::uint16_t p2, std::uint16_t p3,
                         const Bytes& data = {});
    Received receive(std::uint8_t lsn, std::uint16_t size = 0xFFFF);
    std::uint8_t hangUp(std::uint8_t lsn);

  private:
    std::string name_;
    std::uint8_t number_ = 0;
};

// Fleet text lines for a device in NetBIOS mode.
std::string nbDevice(const std::string& name, int address, const std::string& more = "");

class NbDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the simulator with `fleet`; the client name is added first.
    void start(const std::string& fleet);
    devsim::Device& device(const std::string& name) { return *simulator->device(name); }
    // A session to `name` (fails the test when the call fails).
    std::uint8_t open(const std::string& name, std::uint8_t rto = 4);

    std::unique_ptr<devsim::Simulator> simulator;
    std::unique_ptr<NbClient> client;
    std::string log;
};

}  // namespace kvt::test
