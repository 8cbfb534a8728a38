/*
 * Dispatches each administration get or set by device kind. Every call first asks for the device's
 * administrative status by name, then hands the record to the parameter-exchange routines or, for
 * older devices, to the PPP or Ethernet routines chosen by the record's ppp flag. The kind is not
 * kept between calls, so each operation costs that extra exchange.
 */
#include "admin/admin_data.h"

#include <kltcp20_status.h>

#include <array>
#include <string>

#include "admin/admin_record.h"
#include "admin/device_control.h"
#include "base/admin_datagram.h"
#include "discovery/status_query.h"

namespace kltcp::admin {

std::int32_t askDeviceKind(const AdminLink& link, DeviceKind& kind) {
    std::array<std::uint8_t, AdminRecordSize> record{};
    const std::int32_t code =
        adminStatusByName(link.net, link.clock, link.registration, link.device, ShortAdminAttempts, record);
    // A device that gives no answer within the short attempts is taken for an older device, and
    // the operation goes on instead of failing.
    if (code == KLTCP_ERR_TIMEOUT) {
        kind = DeviceKind::Older;
        return KLTCP_OK;
    }
    if (code != KLTCP_OK) return code;
    kind = record[KLTCP_ADMIN_PARAMETER_EXCHANGE] == 1 ? DeviceKind::ParameterExchange : DeviceKind::Older;
    return KLTCP_OK;
}

std::int32_t checkRecordAddress(const KLTCP_ADMIN_DATA& record) {
    // Copying into std::string adds a terminator even when the field is filled to its last byte,
    // which c_str needs.
    const std::string ip(textOf(record, KLTCP_ADMIN_TEXT(ipAddress)));
    const std::string mask(textOf(record, KLTCP_ADMIN_TEXT(subnetMask)));
    return NetCheckSubnetMask(ip.c_str(), mask.c_str());
}

std::int32_t readLongNameInto(const AdminLink& link, KLTCP_ADMIN_DATA& record) {
    std::string longName;
    const std::int32_t code = getLongName(link, longName);
    if (code != KLTCP_OK) return code;
    return putText(record, KLTCP_ADMIN_TEXT(longName), longName) ? KLTCP_OK : KLTCP_ERR_TOOLONG;
}

std::int32_t getAdminData(const AdminLink& link, KLTCP_ADMIN_DATA& record) {
    DeviceKind kind = DeviceKind::Older;
    if (const std::int32_t code = askDeviceKind(link, kind); code != KLTCP_OK) return code;
    if (kind == DeviceKind::ParameterExchange) return getParameterAdminData(link, record);
    // For older devices the caller's ppp flag is an input even on a get, choosing which routine
    // fills the record.
    return record.ppp != 0 ? getPppAdminData(link, record) : getEthernetAdminData(link, record);
}

std::int32_t setAdminData(const AdminLink& link, const KLTCP_ADMIN_DATA& record) {
    DeviceKind kind = DeviceKind::Older;
    if (const std::int32_t code = askDeviceKind(link, kind); code != KLTCP_OK) return code;
    if (kind == DeviceKind::ParameterExchange) return setParameterAdminData(link, record);
    return record.ppp != 0 ? setPppAdminData(link, record) : setEthernetAdminData(link, record);
}

}  // namespace kltcp::admin
