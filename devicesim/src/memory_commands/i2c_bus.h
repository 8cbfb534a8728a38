// One I2C command list run on a device's bus (see memory_commands.h for where
// the chips' registers live): one result word for resets, tests and writes;
// for reads a status word and one word per byte read. The fault knob
// i2c_fail_after makes lists fail with a status word from a given list on.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kvt::devsim {
class Device;
}

namespace kvt::devsim::memory {

std::vector<uint16_t> run_i2c_list(Device& device, std::span<const uint16_t> list);

}  // namespace kvt::devsim::memory
