// The two record forms of a device's status: the compact status record from
// the device link's 200-byte status record, and a description completed with
// what the device name tells.
#pragma once

#include <cstdint>
#include <span>

#include "netvan20.h"

namespace netvan {

inline constexpr std::int32_t kTypeUnknown = -5;  // type 0 and no known prefix in the name

ETHER_STATUS_RECORD convertStatusRecord(std::span<const std::uint8_t, 200> linkRecord);

// Fills description from the name, long name (may be null) and status (may
// be null); 0 or kTypeUnknown (the description is then partly written).
std::int32_t completeDescription(const char* deviceName, const char* longName, const ETHER_STATUS_RECORD* status,
                                 DEVICE_DESCRIPTION& description);

}  // namespace netvan
