#include "simulated_fleet.h"

#include <random>

#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/fleet.h"
#include "kvt/devsim/ipv4.h"

namespace kltcp::test {

std::unique_ptr<kvt::devsim::Simulator> startFleet(const std::string& fleetText, std::string& error) {
    kvt::devsim::FleetError fleetError;
    const auto fleet = kvt::devsim::parse_fleet(fleetText, fleetError);
    if (!fleet) {
        error = "fleet: " + fleetError.text();
        return nullptr;
    }
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> highPort(20000, 59999);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const auto port = static_cast<std::uint16_t>(highPort(random));
        auto simulator = std::make_unique<kvt::devsim::Simulator>(
            *fleet, kvt::devsim::device_protocol(), kvt::devsim::SimulatorOptions{.port = port});
        if (simulator->start(error)) return simulator;
    }
    return nullptr;
}

std::uint32_t addressNet(const std::string& dotted) {
    return kvt::devsim::parse_ipv4(dotted).value_or(0);
}

}  // namespace kltcp::test
