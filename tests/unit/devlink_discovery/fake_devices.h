// Devices behind the fake network: they answer searches until they are
// confirmed, status requests sent to their address, and administrative status
// requests that name them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fake_net.h"

namespace kltcp::testing {

// Datagrams as devices send them.
std::vector<std::uint8_t> searchAnswer(std::uint16_t sequence, std::uint32_t pcNet, const std::string& name,
                                       const std::string& longName);
std::vector<std::uint8_t> statusAnswer(const std::string& name, std::uint32_t softwareVersion = 0);
std::vector<std::uint8_t> adminAnswer(const std::string& name);

struct FakeDevice {
    std::string name;
    std::uint32_t addressNet = 0;
    std::string longName = "long " + name;
    std::uint32_t answerDelayMs = 5;
    bool ignoresConfirmations = false;  // answers every search request
    int missedSearches = 0;             // search requests it does not hear first
    bool answersStatus = true;
    bool answersAdmin = true;
    std::uint32_t softwareVersion = 0;

    // What happened to it.
    bool confirmed = false;
    int searchAnswers = 0;
    int statusAnswers = 0;
};

class FakeFleet {
  public:
    explicit FakeFleet(FakeNet& net);

    FakeDevice& add(FakeDevice device);
    FakeDevice& operator[](std::size_t index) { return devices_[index]; }

  private:
    void handle(const SentDatagram& datagram);

    FakeNet& net_;
    std::vector<FakeDevice> devices_;
};

}  // namespace kltcp::testing
