/*
 * Starts a simulator on randomly drawn high ports and tries again, up to kAttempts times, while
 * start fails. The text overload parses the fleet first and hands it on, so both share the retry
 * loop.
 */
#include "kvt/test/simulator_on_free_port.h"

#include <random>

namespace kvt::test {
namespace {

// Enough tries that a few ports in use never fail a test.
constexpr int kAttempts = 20;

}  // namespace

std::uint16_t randomHighPort() {
    // Each thread seeds its own generator from random_device, so threads share no generator state.
    thread_local std::mt19937 generator(std::random_device{}());
    return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(20000, 59999)(generator));
}

std::unique_ptr<devsim::Simulator> startOnFreePort(const devsim::Fleet& fleet, std::string& error,
                                                   const devsim::Dispatcher& dispatcher,
                                                   devsim::SimulatorOptions options) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Only the port is overwritten; the caller's other options go to every try unchanged.
        // Draws are independent, so a port may come up twice.
        options.port = randomHighPort();
        // A simulator whose start failed is destroyed at the end of its iteration, before the next
        // port is tried.
        auto simulator = std::make_unique<devsim::Simulator>(fleet, dispatcher, options);
        // The same `error` goes to every start, so after the last failed try it holds whatever
        // that try left there.
        if (simulator->start(error)) return simulator;
    }
    return nullptr;
}

std::unique_ptr<devsim::Simulator> startOnFreePort(std::string_view fleetText, std::string& error,
                                                   const devsim::Dispatcher& dispatcher,
                                                   devsim::SimulatorOptions options) {
    devsim::FleetError fleetError;
    const auto fleet = devsim::parse_fleet(fleetText, fleetError);
    if (!fleet) {
        error = "fleet: " + fleetError.text();
        return nullptr;
    }
    return startOnFreePort(*fleet, error, dispatcher, std::move(options));
}

}  // namespace kvt::test
