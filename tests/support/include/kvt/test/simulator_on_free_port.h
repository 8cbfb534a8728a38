// A fleet of simulated devices started in-process on a port of its own, so
// that tests running side by side in one network namespace never reach (or
// hear the broadcasts of) each other's devices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/dispatch.h"
#include "kvt/devsim/fleet.h"
#include "kvt/devsim/simulator.h"

namespace kvt::test {

// A high port drawn at random (20000 to 59999).
std::uint16_t randomHighPort();

// Starts `fleet` served by `dispatcher` on a random high port, trying several
// until one is free; `options` apart from the port as given. nullptr with
// `error` set when none worked.
std::unique_ptr<devsim::Simulator> startOnFreePort(
    const devsim::Fleet& fleet, std::string& error,
    const devsim::Dispatcher& dispatcher = devsim::device_protocol(), devsim::SimulatorOptions options = {});

// The same for the text of a fleet file; `error` starts with "fleet: " when
// the text does not parse.
std::unique_ptr<devsim::Simulator> startOnFreePort(
    std::string_view fleetText, std::string& error,
    const devsim::Dispatcher& dispatcher = devsim::device_protocol(), devsim::SimulatorOptions options = {});

}  // namespace kvt::test
