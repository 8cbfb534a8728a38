// Where the local addresses come from: the platform's adapter list and network
// parameters, read as plain texts. Tests hand in their own adapters.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kltcp {

struct AdapterAddress {
    std::string address;  // dotted text as the platform lists it
    std::string mask;
};

struct Adapter {
    bool dhcp = false;
    std::vector<AdapterAddress> addresses;  // in the platform's order
    std::vector<std::string> gateways;      // in the platform's order
    std::string name;                       // the interface name ("eth1"); may be empty
};

struct NetworkSnapshot {
    std::vector<std::string> dnsServers;  // of the whole PC, in order
    std::vector<Adapter> adapters;        // in the platform's order
};

class AdapterSource {
  public:
    virtual ~AdapterSource() = default;
    // The adapters and DNS servers now; nothing when the platform cannot
    // report them.
    virtual std::optional<NetworkSnapshot> read() = 0;
};

}  // namespace kltcp
