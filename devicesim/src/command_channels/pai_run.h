// A PAI command run on the device's memory (its GRAM), from the packed 30-byte
// record that both the TCP command 39 and the NetBIOS request 0x27 carry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kvt/devsim/memory.h"

namespace kvt::devsim::channels {

struct PaiResult {
    int16_t result;
    uint32_t words;  // output words left at the output address
};

// Nothing when the record is shorter than 30 bytes.
std::optional<PaiResult> run_pai_record(DeviceMemory& memory, std::span<const uint8_t> record);

}  // namespace kvt::devsim::channels
