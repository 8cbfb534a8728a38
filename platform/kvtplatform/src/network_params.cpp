// GetNetworkParams: host name, domain and name servers.
#include <sys/utsname.h>

#include <cstring>

#include "address_chain.h"
#include "network_config.h"

// Fills the caller's FIXED_INFO. The DNS servers that do not fit in the struct itself go into
// IP_ADDR_STRING entries placed right after it in the same buffer. Any nonzero status from
// check_buffer is returned as is, before anything is written.
extern "C" uint32_t GetNetworkParams(FIXED_INFO* info, uint32_t* size) {
    using namespace kvt::platform;
    try {
        const ResolverConfig resolver = parse_resolver_config(read_text_file("/etc/resolv.conf"));
        std::vector<AddressTexts> servers;
        for (uint32_t address : resolver.name_servers_net) servers.emplace_back(dotted(address), "");
        // Without any name server, one empty entry is kept, so the DNS server list always has one
        // entry to fill.
        if (servers.empty()) servers.emplace_back("", "");
        const size_t needed = sizeof(FIXED_INFO) + spare_entries(servers) * sizeof(IP_ADDR_STRING);
        if (const uint32_t status = check_buffer(info, size, needed)) return status;

        utsname names{};
        // The result of uname is not checked; because `names` is zeroed, a failure leaves an empty
        // host name.
        uname(&names);
        const std::string full_name = names.nodename;
        const size_t dot = full_name.find('.');
        // The whole `needed` span is cleared, spare entries included, before anything is filled
        // in.
        std::memset(info, 0, needed);
        put_name(info->HostName, full_name.substr(0, dot));
        // A domain from the resolver file wins. Otherwise the part after the node name's first dot
        // is used: node "box.lan" gives host "box" and domain "lan".
        put_name(info->DomainName, !resolver.domain.empty() || dot == std::string::npos
                                       ? resolver.domain
                                       : full_name.substr(dot + 1));
        // The spare entries start right after the FIXED_INFO struct, which is the layout `needed`
        // was sized for.
        auto* spare = reinterpret_cast<IP_ADDR_STRING*>(info + 1);
        fill_chain(&info->DnsServerList, servers, &spare);
        info->NodeType = BROADCAST_NODETYPE;
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}
