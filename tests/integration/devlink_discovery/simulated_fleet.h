// A fleet of simulated devices for the discovery tests: started in-process on
// a free port, so that tests running side by side in one network namespace
// never hear each other's broadcasts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "kvt/devsim/simulator.h"

namespace kltcp::test {

// True inside scripts/isolated.sh: only there may a test broadcast.
inline bool inPrivateNetwork() {
    const char* value = std::getenv("KVT_ISOLATED");
    return value != nullptr && std::string(value) == "1";
}

// Starts the fleet described by `fleetText` on a free port; nullptr with
// `error` set when it cannot be started.
std::unique_ptr<kvt::devsim::Simulator> startFleet(const std::string& fleetText, std::string& error);

// Network order from a dotted address.
std::uint32_t addressNet(const std::string& dotted);

}  // namespace kltcp::test
