// The entries of an older device's network files that the administration
// record mirrors, in the order in which they are read and written.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "admin/admin_record.h"
#include "admin/file_entry_wire.h"

namespace kltcp::admin {

inline constexpr std::string_view EthernetFile = "\\pctcp.eth";
inline constexpr std::string_view PppFile = "\\pctcp.ppp";
inline constexpr std::string_view InterfaceFile = "\\pctcp.ini";

// Small files.
inline constexpr std::string_view DhcpKeyFile = "\\dhcp.key";
inline constexpr std::string_view PppSupportFile = "\\support.ppp";
inline constexpr std::string_view DialScriptFile = "\\open.scr";
inline constexpr std::string_view HangUpScriptFile = "\\hangup.scr";

struct NetworkEntry {
    EntryName name;
    RecordText field;
    // What a read gives when the device has no such entry; none: the read fails.
    std::optional<std::string_view> whenMissing;
};

// "\pctcp.eth": IP address, subnet mask, broadcast address, gateway, DNS
// server, domain, the DHCP texts and the kernel settings.
std::span<const NetworkEntry> ethernetEntries();
// "\pctcp.ppp" as read: baud rate, flow controls, DNS server, domain, local
// and remote address, password, identity.
std::span<const NetworkEntry> pppReadEntries();
// "\pctcp.ppp" as written: baud rate, flow controls, local and remote
// address, password, identity.
std::span<const NetworkEntry> pppWriteEntries();

// The entry whose presence tells that the PPP link is active.
EntryName pppActiveEntry();

inline constexpr std::string_view IpAddressKey = "ip-address";
inline constexpr std::string_view DomainKey = "domain";

}  // namespace kltcp::admin
