// The device status query that session opens and reachability checks go
// through: starts the device's tunnel where one is configured, asks the device
// link for the status, and keeps the resolver text the device link found.
#pragma once

#include <kltcp20.h>

#include <cstdint>
#include <string>

namespace netvan {

std::int32_t queryStatus(std::uint32_t registration, const char* deviceName, void* record, std::uint32_t tries,
                         std::uint32_t timePerTryMs, KLTCP_RESOLVE_INFO* resolveInfo);

// The device name at the start of a status record (at most 16 bytes).
std::string recordDeviceName(const std::uint8_t* record);

}  // namespace netvan
