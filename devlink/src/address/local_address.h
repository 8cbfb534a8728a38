// One of the PC's own IPv4 addresses with what the device link needs to know
// about its network: mask, DHCP, and the DNS servers and gateways that serve it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kltcp {

// A DNS server or gateway of a local address.
struct NetworkPeer {
    std::string text;           // dotted, at most 15 characters
    std::uint32_t addressHost;  // host order

    bool operator==(const NetworkPeer&) const = default;
};

struct LocalAddress {
    std::uint32_t addressNet = 0;  // network order
    std::uint32_t maskNet = 0;     // network order
    std::string addressText;       // dotted, at most 15 characters
    std::string maskText;          // dotted, at most 15 characters
    bool dhcp = false;             // the adapter obtains its address by DHCP
    bool gatewayInSubnet = false;  // at least one gateway of the adapter lies in the subnet
    std::vector<NetworkPeer> dnsServers;
    std::vector<NetworkPeer> gateways;
    std::string interfaceName;  // of the adapter that holds the address; not in the caller's record

    bool operator==(const LocalAddress&) const = default;
};

}  // namespace kltcp
