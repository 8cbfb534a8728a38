// What a device answers to the requests that both its TCP connections and its
// NetBIOS sessions carry, where the device decides more than a memory access.
#pragma once

#include <cstdint>
#include <string_view>

#include "command_fields.h"

namespace kvt::devsim {
class Device;
}

namespace kvt::devsim::memory {

// A reboot request: starts the restart the fault knobs ask for and gives the
// acknowledgement (the marker word).
uint16_t take_reboot_request(Device& device);
// The rack log-in: 0 for the device's own name (any case), kRackUnknown else.
uint16_t rack_log_in_answer(const Device& device, std::string_view rack);
// A FIFO header: status 0 and the 33 words from address + 33 * selector on.
AnswerBytes fifo_header_answer(Device& device, uint32_t address, uint16_t selector);

}  // namespace kvt::devsim::memory
