/*
 * Parses a dotted address for the fleet tests; one that fails to parse yields 0.
 */
#include "simulated_fleet.h"

#include "kvt/devsim/ipv4.h"

namespace kltcp::test {

std::uint32_t addressNet(const std::string& dotted) {
    return kvt::devsim::parse_ipv4(dotted).value_or(0);
}

}  // namespace kltcp::test
