// The parts of the device model, each installing its words and hooks.
#pragma once

#include "kvt/devsim/device.h"
#include "kvt/devsim/device_model.h"

namespace kvt::devsim::model {

// Interface type, version text, disk information and the state word.
void install_identity_words(DeviceMemory& memory, const DeviceConfig& config);
// The program image in flash and the loaded program.
void install_program(DeviceMemory& memory, const DeviceConfig& config);
// The flash sector's erase command sequence and busy status.
void install_flash_sector(DeviceMemory& memory, const DeviceConfig& config);
// Halt, restart, the stop command and the loaded program's write guard.
void install_processor(DeviceMemory& memory, const DeviceConfig& config);

// A flash fault has acted: it clears itself unless it repeats, and the device
// goes silent when asked to.
void flash_fault_acted(Device& device, void (*clear)(FlashFaults&));

// The flash faults around the memory commands.
void add_flash_fault_commands(Dispatcher& dispatcher);

// The processor starts again: not halted, one restart more, the state word 0
// (unless the device's restart never completes).
void restart_processor(DeviceMemory& memory, const DeviceConfig& config);

}  // namespace kvt::devsim::model
