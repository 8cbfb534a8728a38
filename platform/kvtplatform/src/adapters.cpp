// GetAdaptersInfo: one record per network interface, from getifaddrs (names,
// flags, hardware and IPv4 addresses) and the routing table (gateways).
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "address_chain.h"
#include "network_config.h"

namespace {

using namespace kvt::platform;

// One interface as gathered from all getifaddrs entries of its name; every chain holds at least
// one entry once collect_interfaces returns.
struct Interface {
    std::string name;
    uint32_t index = 0;
    bool up = false;
    bool loopback = false;
    std::vector<uint8_t> hardware;
    std::vector<AddressTexts> addresses;
    std::vector<AddressTexts> gateways;
};

// Linear search in order of first appearance; an unknown name is appended with index 0, which
// if_nametoindex returns for a name it cannot find. The reference is only good until the next
// append.
Interface& interface_named(std::vector<Interface>& interfaces, const char* label) {
    // Labelled addresses ("eth0:1") belong to their interface ("eth0").
    const std::string name(label, std::strcspn(label, ":"));
    for (Interface& known : interfaces) {
        if (known.name == name) return known;
    }
    Interface& added = interfaces.emplace_back();
    added.name = name;
    added.index = if_nametoindex(name.c_str());
    return added;
}

// Returns the address in network byte order; a null or non-IPv4 address yields 0, so a missing
// netmask shows as 0.0.0.0.
uint32_t ipv4_of(const sockaddr* address) {
    return address != nullptr && address->sa_family == AF_INET
               ? reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr
               : 0;
}

// Returns false only when getifaddrs fails; the list is freed on every exit, exceptions included.
bool collect_interfaces(std::vector<Interface>* interfaces) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        Interface& interface = interface_named(*interfaces, entry->ifa_name);
        // The same name comes once per address family, so a flag set on any of its entries counts.
        interface.up = interface.up || (entry->ifa_flags & IFF_UP) != 0;
        interface.loopback = interface.loopback || (entry->ifa_flags & IFF_LOOPBACK) != 0;
        if (entry->ifa_addr == nullptr) continue;
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // Cut to the record's hardware field, so the later copy into record->Address cannot
            // overrun it.
            const size_t length = std::min<size_t>(link->sll_halen, MAX_ADAPTER_ADDRESS_LENGTH);
            interface.hardware.assign(link->sll_addr, link->sll_addr + length);
        } else if (entry->ifa_addr->sa_family == AF_INET && (entry->ifa_flags & IFF_UP)) {
            // A down interface shows no address, like a disconnected adapter.
            interface.addresses.emplace_back(dotted(ipv4_of(entry->ifa_addr)),
                                             dotted(ipv4_of(entry->ifa_netmask)));
        }
    }
    // A route whose interface getifaddrs did not report is dropped; each default route adds one
    // gateway entry.
    for (const DefaultRoute& route : parse_default_routes(read_text_file("/proc/net/route"))) {
        for (Interface& interface : *interfaces) {
            if (interface.name == route.interface_name) {
                interface.gateways.emplace_back(dotted(route.gateway_net), "255.255.255.255");
            }
        }
    }
    for (Interface& interface : *interfaces) {
        if (interface.addresses.empty()) interface.addresses.emplace_back("0.0.0.0", "0.0.0.0");
        if (interface.gateways.empty()) interface.gateways.emplace_back("0.0.0.0", "0.0.0.0");
    }
    // Records end up in index order; interfaces whose index is unknown (0) come first.
    std::sort(interfaces->begin(), interfaces->end(),
              [](const Interface& a, const Interface& b) { return a.index < b.index; });
    return true;
}

void fill_adapter(IP_ADAPTER_INFO* record, const Interface& interface, IP_ADDR_STRING** spare) {
    put_name(record->AdapterName, interface.name);
    put_name(record->Description, interface.name);
    record->ComboIndex = interface.index;
    record->Index = interface.index;
    record->AddressLength = static_cast<uint32_t>(interface.hardware.size());
    std::copy(interface.hardware.begin(), interface.hardware.end(), record->Address);
    // Loopback wins; otherwise a 6-byte hardware address means Ethernet.
    record->Type = interface.loopback
                       ? MIB_IF_TYPE_LOOPBACK
                       : (interface.hardware.size() == 6 ? MIB_IF_TYPE_ETHERNET : MIB_IF_TYPE_OTHER);
    record->DhcpEnabled = 0;
    // Both chains draw their extra entries from the same spare cursor, which moves past every
    // entry used.
    fill_chain(&record->IpAddressList, interface.addresses, spare);
    fill_chain(&record->GatewayList, interface.gateways, spare);
}

}  // namespace

// Works in two calls: a caller whose buffer is null or too small gets the needed size in *size
// with ERROR_BUFFER_OVERFLOW, then calls again, and the interfaces are collected afresh each time.
// Example: two interfaces, one with three addresses, each with one gateway, give 2 spare entries,
// so needed = 2 * sizeof(IP_ADAPTER_INFO) + 2 * sizeof(IP_ADDR_STRING).
extern "C" uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* info, uint32_t* size) {
    if (size == nullptr) return ERROR_INVALID_PARAMETER;
    try {
        std::vector<Interface> interfaces;
        // No interfaces at all is reported like a failed query.
        if (!collect_interfaces(&interfaces) || interfaces.empty()) return ERROR_NO_DATA;
        size_t spares = 0;
        for (const Interface& interface : interfaces) {
            spares += spare_entries(interface.addresses) + spare_entries(interface.gateways);
        }
        const size_t needed = interfaces.size() * sizeof(IP_ADAPTER_INFO) + spares * sizeof(IP_ADDR_STRING);
        if (const uint32_t status = check_buffer(info, size, needed)) return status;
        // Zeroing covers every field fill_adapter leaves unset.
        std::memset(info, 0, needed);
        // Spare entries sit right after the record array in the caller's buffer, so every Next
        // pointer in the result points into that buffer.
        auto* spare = reinterpret_cast<IP_ADDR_STRING*>(info + interfaces.size());
        for (size_t i = 0; i < interfaces.size(); ++i) {
            fill_adapter(&info[i], interfaces[i], &spare);
            info[i].Next = i + 1 < interfaces.size() ? &info[i + 1] : nullptr;
        }
        return ERROR_SUCCESS;
    } catch (...) {
        // Any exception here comes from allocation in the collected vectors and strings.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}
