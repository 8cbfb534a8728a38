// A network manager without sockets: what the code sends is recorded and
// handed to fake devices, which queue their answers with a delay. A receive
// delivers the first answer that is due within its time-out and moves the
// fake clock to it, or moves the clock by the whole time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "fake_clock.h"
#include "net/net_manager.h"

namespace kltcp::testing {

// Address in network order from its four parts.
std::uint32_t ipNet(unsigned a, unsigned b, unsigned c, unsigned d);

struct SentDatagram {
    bool broadcast = false;
    bool mainSocketAllowed = false;
    std::uint32_t toNet = 0;   // for sendTo
    std::uint16_t toPort = 0;  // host order
    std::vector<std::uint8_t> bytes;
    std::uint32_t at = 0;
};

struct Incoming {
    std::vector<std::uint8_t> bytes;
    std::uint32_t fromNet = 0;
    std::uint16_t fromPort = 1200;
    std::uint32_t dueAt = 0;
};

class FakeNet final : public NetManager {
  public:
    static constexpr RegistrationHandle Registration = 7;
    static constexpr std::uint16_t DevicePort = 1200;
    static constexpr std::uint16_t PcPort = 50000;

    explicit FakeNet(FakeClock& clock) : clock_(clock) {}

    // Called for every datagram the code sends.
    std::function<void(const SentDatagram&)> onSend;

    // Queues a datagram that arrives `delayMs` from now.
    void deliver(std::vector<std::uint8_t> bytes, std::uint32_t fromNet, std::uint32_t delayMs = 0);

    std::vector<SentDatagram> sent;
    std::set<std::uint32_t> pcAddresses{ipNet(127, 0, 0, 1)};
    std::int32_t broadcastResult = 0;
    std::int32_t sendToResult = 0;
    std::int32_t receiveError = 0;  // returned instead of a time-out when set
    int receives = 0;

    std::int32_t start() override { return 0; }
    void stop() override {}
    std::int32_t registerToNet(const char*, RegistrationHandle*) override { return 0; }
    std::optional<RegistrationId> unregisterFromNet(RegistrationHandle) override { return std::nullopt; }
    std::optional<RegistrationId> registrationId(RegistrationHandle handle) override {
        if (handle != Registration) return std::nullopt;
        return RegistrationId{Registration};
    }
    std::int32_t broadcast(RegistrationHandle handle, const void* data, std::uint32_t length,
                           bool mainSocketAllowed) override;
    std::int32_t sendTo(RegistrationHandle handle, const ws_sockaddr_in& destination, const void* data,
                        std::uint32_t length) override;
    std::int32_t receive(RegistrationHandle handle, void* buffer, std::uint16_t length,
                         std::uint16_t* received, ws_sockaddr_in* sender, std::uint32_t timeoutMs) override;
    std::uint16_t portOf(RegistrationHandle handle) override {
        return handle == Registration ? DevicePort : 0;
    }
    bool isPcAddress(std::uint32_t addressNet) override { return pcAddresses.count(addressNet) != 0; }

  private:
    std::int32_t record(SentDatagram datagram);

    FakeClock& clock_;
    std::vector<Incoming> inbox_;
};

}  // namespace kltcp::testing
