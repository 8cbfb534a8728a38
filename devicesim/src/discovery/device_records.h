// The records a simulated device reports about itself, built from its fleet
// settings: the 200-byte status record and the 171-byte administrative record.
//
// Status record: name (0, 17 bytes), connected PC (17, 17 bytes) and its flag
// (34, u16), software version (38, u32), device type (48, u16), year (52,
// u16), serial number (54, u32), family text (58, 36 bytes), command port (98,
// u16: the port the device is served on), attach flag (102, u16), long name (104, 33 bytes); all else 0.
// Administrative record: name (0, 17 bytes), the device's address as its
// administration settings give it (17, 4 bytes), interface parameter exchange
// flag (21, 1 byte); all else 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "discovery_wire.h"
#include "kvt/devsim/device.h"

namespace kvt::devsim::discovery {

// The name the device gives in its discovery answers.
const std::string& announced_name(const Device& device);

std::array<uint8_t, kStatusRecordSize> status_record(const Device& device);
std::array<uint8_t, kAdminRecordSize> admin_record(const Device& device);

}  // namespace kvt::devsim::discovery
