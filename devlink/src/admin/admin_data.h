// The composite administration operations on the caller's administration
// record. Which kind of device is addressed decides how: the administrative
// status by name tells whether it uses the interface parameter exchange; a
// device that does not answer it counts as an older device.
#pragma once

#include <kltcp20.h>

#include <cstdint>

#include "admin/admin_link.h"

namespace kltcp::admin {

enum class DeviceKind { Older, ParameterExchange };

// The kind of the addressed device (3 attempts of 1500 ms): 0, or a failure
// of the request other than a time-out.
std::int32_t askDeviceKind(const AdminLink& link, DeviceKind& kind);

std::int32_t getAdminData(const AdminLink& link, KLTCP_ADMIN_DATA& record);
std::int32_t setAdminData(const AdminLink& link, const KLTCP_ADMIN_DATA& record);

// Older devices.
std::int32_t getEthernetAdminData(const AdminLink& link, KLTCP_ADMIN_DATA& record);
std::int32_t setEthernetAdminData(const AdminLink& link, const KLTCP_ADMIN_DATA& record);
std::int32_t getPppAdminData(const AdminLink& link, KLTCP_ADMIN_DATA& record);
std::int32_t setPppAdminData(const AdminLink& link, const KLTCP_ADMIN_DATA& record);
std::int32_t supportedAndActiveInterface(const AdminLink& link, std::uint16_t& supported,
                                         std::uint16_t& active);

// Devices that use the interface parameter exchange.
std::int32_t getParameterAdminData(const AdminLink& link, KLTCP_ADMIN_DATA& record);
std::int32_t setParameterAdminData(const AdminLink& link, const KLTCP_ADMIN_DATA& record);

// The long name by datagram into the record's field.
std::int32_t readLongNameInto(const AdminLink& link, KLTCP_ADMIN_DATA& record);
// NetCheckSubnetMask of the record's IP address and subnet mask.
std::int32_t checkRecordAddress(const KLTCP_ADMIN_DATA& record);

}  // namespace kltcp::admin
