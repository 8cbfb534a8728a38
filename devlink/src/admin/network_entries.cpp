/*
 * Holds the fixed tables that tie device network file entries to text fields of the admin record.
 * ethernetEntries covers the LAN file, and pppReadEntries and pppWriteEntries cover the PPP file.
 * pppActiveEntry names the interface file entry whose presence marks PPP as active. Each table is
 * a function-local static array, built on first call and returned as a span over it, so the spans
 * stay valid. Callers walk the tables in order.
 */
#include "admin/network_entries.h"

#include <array>

namespace kltcp::admin {
namespace {

// Subsection of the LAN interface entries and of pppActiveEntry; Ppp0 is used by the PPP serial
// and script entries.
constexpr std::string_view Ethernet0 = "0";
constexpr std::string_view Ppp0 = "ppp0";

NetworkEntry eth(std::string_view section, std::optional<std::string_view> subsection, std::string_view key,
                 RecordText field, std::optional<std::string_view> whenMissing = std::nullopt) {
    return {{EthernetFile, section, subsection, key}, field, whenMissing};
}

// PPP entries never carry that extra value.
NetworkEntry ppp(std::string_view section, std::optional<std::string_view> subsection, std::string_view key,
                 RecordText field) {
    return {{PppFile, section, subsection, key}, field, std::nullopt};
}

}  // namespace

std::span<const NetworkEntry> ethernetEntries() {
    // The IP address comes first, so getEthernetAdminData treats its absence before reading
    // anything else. The domain entry is where that function also reads the DHCP flag file.
    static const std::array entries{
        eth("ifcust", Ethernet0, IpAddressKey, KLTCP_ADMIN_TEXT(ipAddress)),
        eth("ifcust", Ethernet0, "subnet-mask", KLTCP_ADMIN_TEXT(subnetMask)),
        eth("ifcust", Ethernet0, "broadcast-address", KLTCP_ADMIN_TEXT(broadcastAddress), "255.255.255.255"),
        eth("ifcust", Ethernet0, "router", KLTCP_ADMIN_TEXT(gateway), ""),
        eth("addresses", std::nullopt, "domain-name-server", KLTCP_ADMIN_TEXT(dnsServer), ""),
        eth("general", std::nullopt, DomainKey, KLTCP_ADMIN_TEXT(domain)),
        eth("bootp", std::nullopt, "class-id", KLTCP_ADMIN_TEXT(dhcpClassId)),
        eth("bootp", std::nullopt, "client-id", KLTCP_ADMIN_TEXT(dhcpClientId)),
        eth("bootp", std::nullopt, "time-out", KLTCP_ADMIN_TEXT(dhcpTimeout)),
        eth("kernel", std::nullopt, "ack-push-bit", KLTCP_ADMIN_TEXT(ackPushBit)),
        eth("kernel", std::nullopt, "router-discovery", KLTCP_ADMIN_TEXT(routerDiscovery)),
        eth("kernel", std::nullopt, "arp-timeout", KLTCP_ADMIN_TEXT(arpTimeout)),
        eth("kernel", std::nullopt, "dns-timeout", KLTCP_ADMIN_TEXT(dnsTimeout)),
        eth("kernel", std::nullopt, "keepalive-timeout", KLTCP_ADMIN_TEXT(keepAliveTimeout)),
    };
    return entries;
}

// Indexes 3 (DNS server) and 4 (domain) are the two that pppWriteEntries leaves out.
std::span<const NetworkEntry> pppReadEntries() {
    static const std::array entries{
        ppp("serial", Ppp0, "baud", KLTCP_ADMIN_TEXT(baudRate)),
        ppp("serial", Ppp0, "hardware-flow-control", KLTCP_ADMIN_TEXT(hardwareFlowControl)),
        ppp("serial", Ppp0, "software-flow-control", KLTCP_ADMIN_TEXT(softwareFlowControl)),
        ppp("addresses", std::nullopt, "domain-name-server", KLTCP_ADMIN_TEXT(pppDnsServer)),
        ppp("general", std::nullopt, DomainKey, KLTCP_ADMIN_TEXT(pppDomain)),
        ppp("comscrpt", Ppp0, "local-ip-address", KLTCP_ADMIN_TEXT(pppLocalAddress)),
        ppp("comscrpt", Ppp0, "remote-ip-address", KLTCP_ADMIN_TEXT(pppRemoteAddress)),
        ppp("comscrpt", Ppp0, "password", KLTCP_ADMIN_TEXT(pppPassword)),
        ppp("comscrpt", Ppp0, "identity", KLTCP_ADMIN_TEXT(pppIdentity)),
    };
    return entries;
}

// Picks indexes 0, 1, 2, 5, 6, 7 and 8 of the read table. Reordering that table changes which
// entries are written.
std::span<const NetworkEntry> pppWriteEntries() {
    // Everything that is read but the DNS server and the domain.
    static const std::array entries{
        pppReadEntries()[0], pppReadEntries()[1], pppReadEntries()[2], pppReadEntries()[5],
        pppReadEntries()[6], pppReadEntries()[7], pppReadEntries()[8],
    };
    return entries;
}

EntryName pppActiveEntry() {
    // Interface file, section "ifcust", subsection "0", key "vj-compression".
    // supportedAndActiveInterface reports PPP active when reading it succeeds and LAN when it is
    // not found.
    return {InterfaceFile, "ifcust", Ethernet0, "vj-compression"};
}

}  // namespace kltcp::admin
