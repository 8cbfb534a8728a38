/*
 * Resolves host names through the socket library's `gethostbyname`, behind a gate.
 * `resolveHostName` skips the lookup once the resolver has noted slowness. Otherwise it times the
 * lookup and notes slowness when a failure took longer than `SlowHostLookupMs`.
 */
#include "discovery/host_name_lookup.h"

#include <cstring>

namespace kltcp {

std::optional<std::uint32_t> SocketHostNameLookup::addressOf(const std::string& name) {
    const ws_hostent* host = sockets_.gethostbyname(name.c_str());
    // Only an IPv4 entry with a 4-byte address and a first list element is used.
    if (host == nullptr || host->h_addrtype != WS_AF_INET || host->h_length != 4 ||
        host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
        return std::nullopt;
    }
    std::uint32_t addressNet = 0;
    // The bytes are copied as stored, so the address stays in network order.
    std::memcpy(&addressNet, host->h_addr_list[0], sizeof addressNet);
    return addressNet;
}

std::optional<std::uint32_t> resolveHostName(HostNameLookup& lookup, Clock& clock, NameResolver& resolver,
                                             const std::string& name) {
    if (resolver.hostLookupSlow()) return std::nullopt;
    const std::uint32_t start = clock.tickCount();
    const auto address = lookup.addressOf(name);
    // Only a failed lookup marks slowness; a successful one taking 12 s does not.
    if (!address && clock.elapsedSince(start) > SlowHostLookupMs) resolver.noteHostLookupSlow();
    return address;
}

}  // namespace kltcp
