// The LAN settings of an older device: the entries of "\pctcp.eth", the DHCP
// flag file and the long name.
#include <kltcp20_status.h>

#include <string>

#include "admin/admin_data.h"
#include "admin/device_control.h"
#include "admin/record_entries.h"
#include "admin/small_files.h"

namespace kltcp::admin {
namespace {

constexpr std::string_view DhcpKeyContent = "1";

// The device has no IP address entry. A device that uses the parameter
// exchange has no network files at all; when it missed the first
// administrative status it is reported as not answering, an older device as
// not found.
std::int32_t missingAddress(const AdminLink& link) {
    DeviceKind kind = DeviceKind::Older;
    const std::int32_t code = askDeviceKind(link, kind);
    if (code == KLTCP_OK && kind == DeviceKind::ParameterExchange) return KLTCP_ERR_TIMEOUT;
    return KLTCP_ERR_NOTFOUND;
}

// Writes or deletes the DHCP flag file; its result does not matter.
std::int32_t writeDhcpFlag(const AdminLink& link, std::uint8_t dhcp) {
    if (dhcp == 1) {
        accessSmallFile(link, SmallFileMode::Write, DhcpKeyFile, DhcpKeyContent);
    } else if (dhcp == 0) {
        accessSmallFile(link, SmallFileMode::Delete, DhcpKeyFile);
    } else {
        return KLTCP_ERR_ARG;
    }
    return KLTCP_OK;
}

}  // namespace

std::int32_t getEthernetAdminData(const AdminLink& link, KLTCP_ADMIN_DATA& record) {
    if (record.lan == 0) return KLTCP_ERR_ARG;
    for (const NetworkEntry& entry : ethernetEntries()) {
        const std::int32_t code = readRecordEntry(link, entry, record);
        if (code == KLTCP_ERR_NOTFOUND && entry.name.key == IpAddressKey) return missingAddress(link);
        if (code != KLTCP_OK) return code;
        if (entry.name.key == DomainKey) {
            record.dhcp = accessSmallFile(link, SmallFileMode::Read, DhcpKeyFile) == KLTCP_OK ? 1 : 0;
        }
    }
    return readLongNameInto(link, record);
}

std::int32_t setEthernetAdminData(const AdminLink& link, const KLTCP_ADMIN_DATA& record) {
    if (record.lan == 0) return KLTCP_ERR_ARG;
    if (const std::int32_t code = checkRecordAddress(record); code != KLTCP_OK) return code;
    const std::int32_t code =
        writeRecordChange(link, ethernetEntries(), record, [&](const NetworkEntry& written) {
            return written.name.key == DomainKey ? writeDhcpFlag(link, record.dhcp) : KLTCP_OK;
        });
    if (code != KLTCP_OK) return code;
    return setLongName(link, textOf(record, KLTCP_ADMIN_TEXT(longName)));
}

}  // namespace kltcp::admin
