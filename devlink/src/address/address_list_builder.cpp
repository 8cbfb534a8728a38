/*
 * Builds the list of local address records from a snapshot of adapters and DNS servers. The DNS
 * servers are parsed once and each adapter's gateways once. Then each of the adapter's addresses
 * becomes a record, in the platform's order, when it passes the checks in buildEntry.
 */
#include "address/address_list_builder.h"

#include <optional>

#include "address/dotted_quad.h"

namespace kltcp {
namespace {

// Texts in the records have room for 15 characters.
constexpr std::size_t MaxAddressText = 15;

std::string cut(const std::string& text) {
    return text.substr(0, MaxAddressText);
}

struct ParsedPeer {
    std::string text;
    std::uint32_t addressHost;
};

// Keeps each parsable text beside its parsed value, in the given order; unparsable texts are
// dropped.
std::vector<ParsedPeer> parsePeers(const std::vector<std::string>& texts) {
    std::vector<ParsedPeer> peers;
    for (const std::string& text : texts) {
        // The platform lists an empty text where an adapter has none.
        if (auto address = parseDottedQuad(text)) peers.push_back({text, *address});
    }
    return peers;
}

bool sameSubnet(std::uint32_t a, std::uint32_t b, std::uint32_t mask) {
    return (a & mask) == (b & mask);
}

std::optional<LocalAddress> buildEntry(const Adapter& adapter, const AdapterAddress& address,
                                       const std::vector<ParsedPeer>& dnsServers,
                                       const std::vector<ParsedPeer>& gateways) {
    // An overlong address is dropped rather than cut, unlike the mask and peer texts.
    if (address.address.size() > MaxAddressText) return std::nullopt;
    const auto ip = parseDottedQuad(address.address);
    const auto mask = parseDottedQuad(address.mask);
    // A zero address, or an unparsable address or mask, yields no record.
    if (!ip || !mask || *ip == 0) return std::nullopt;

    LocalAddress entry;
    entry.addressNet = netFromHost(*ip);
    entry.maskNet = netFromHost(*mask);
    entry.addressText = address.address;
    entry.maskText = cut(address.mask);
    entry.dhcp = adapter.dhcp;
    entry.interfaceName = adapter.name;
    for (const ParsedPeer& gateway : gateways) {
        if (sameSubnet(gateway.addressHost, *ip, *mask))
            entry.gateways.push_back({cut(gateway.text), gateway.addressHost});
    }
    entry.gatewayInSubnet = !entry.gateways.empty();
    for (const ParsedPeer& dns : dnsServers) {
        // A gateway in the subnet keeps every DNS server; otherwise only those inside the subnet
        // are kept.
        if (entry.gatewayInSubnet || sameSubnet(dns.addressHost, *ip, *mask)) {
            entry.dnsServers.push_back({cut(dns.text), dns.addressHost});
        }
    }
    return entry;
}

}  // namespace

std::vector<LocalAddress> buildLocalAddresses(const NetworkSnapshot& snapshot) {
    const std::vector<ParsedPeer> dnsServers = parsePeers(snapshot.dnsServers);
    std::vector<LocalAddress> list;
    for (const Adapter& adapter : snapshot.adapters) {
        const std::vector<ParsedPeer> gateways = parsePeers(adapter.gateways);
        for (const AdapterAddress& address : adapter.addresses) {
            if (auto entry = buildEntry(adapter, address, dnsServers, gateways))
                list.push_back(std::move(*entry));
        }
    }
    return list;
}

}  // namespace kltcp
