// What the discovery tests share about their simulated devices. Each fleet
// starts in-process on a free port of its own (startOnFreePort), so that tests
// running side by side in one network namespace never hear each other's
// broadcasts.
#pragma once

#include <cstdint>
#include <string>

#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"

namespace kltcp::test {

// True inside scripts/isolated.sh: only there may a test broadcast.
using kvt::test::inPrivateNetwork;

// Network order from a dotted address.
std::uint32_t addressNet(const std::string& dotted);

}  // namespace kltcp::test
