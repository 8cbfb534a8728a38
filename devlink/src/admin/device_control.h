// Soft boot and the device's long name by datagram.
//
// Soft boot, type 14 (21 bytes: 4 device name), answered by 15 (10 bytes:
// 4 PC address, 8 result). Set long name, type 16 (54 bytes: 4 device name,
// 21 the long name padded with blanks to 32 bytes, 53 zero byte), answered by
// 17 (10 bytes). Read long name, type 18 (21 bytes), answered by 19 (43 bytes:
// 4 PC address, 8 result, 10 long name of 32 bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "admin/admin_link.h"

namespace kltcp::admin {

inline constexpr std::size_t LongNameField = 32;

// Each: the device's result, or a failure of the request (3 attempts of 1500 ms).
std::int32_t softBoot(const AdminLink& link);
// KLTCP_ERR_ARG for a name above 32 characters.
std::int32_t setLongName(const AdminLink& link, std::string_view longName);
// The name (only for 0): the 32 bytes as the device sent them, up to a zero byte.
std::int32_t getLongName(const AdminLink& link, std::string& longName);

// The requests, for tests of their layout.
Bytes setLongNameRequest(std::string_view device, std::string_view longName);

}  // namespace kltcp::admin
