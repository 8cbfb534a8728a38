// Samba's nmblookup, an independent NetBIOS implementation, for the tests
// that check what a NetBIOS host shows to others. Only inside the private
// network namespace.
#pragma once

#include <string>

namespace kvt::test {

// Whether nmblookup is installed (tests skip themselves without it).
bool sambaAvailable();

// The node status of the host at `address` as nmblookup prints it, asked on
// `interface` with a Samba configuration and state of a temporary folder of
// its own (names show their 16th byte as a suffix, e.g. "NAME <43>").
std::string sambaNodeStatus(const std::string& interface, const std::string& address);

}  // namespace kvt::test
