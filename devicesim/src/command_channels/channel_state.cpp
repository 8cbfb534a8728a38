/*
 * Stores what the command channel handlers keep, per device, behind one mutex, and makes a
 * device's entry on its first write. Reads return copies, so callers never see the map change
 * under them, and an unknown device reads as a default entry.
 */
#include <algorithm>

#include "command_channels.h"

namespace kvt::devsim {

template <typename Value>
Value CommandChannels::read(const Device& device, Value PerDevice::*field) const {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(&device);
    // An unknown device is not added; it gets the defaults, such as kDifBlockBytes and empty
    // optionals.
    return found == devices_.end() ? PerDevice{}.*field : found->second.*field;
}

void CommandChannels::set_dif_blocks(const Device& device, std::vector<DifBlock> blocks) {
    std::lock_guard lock(mutex_);
    devices_[&device].dif_blocks = std::move(blocks);
}

void CommandChannels::clear_dif_blocks(const Device& device) {
    std::lock_guard lock(mutex_);
    // Returns DIF block commands to the echo; the device's entry stays.
    devices_[&device].dif_blocks.reset();
}

std::optional<std::vector<DifBlock>> CommandChannels::dif_blocks(const Device& device) const {
    return read(device, &PerDevice::dif_blocks);
}

void CommandChannels::set_dif_block_bytes(const Device& device, uint32_t bytes) {
    std::lock_guard lock(mutex_);
    // Zero is raised to 1, so every echoed block can carry some data.
    devices_[&device].dif_block_bytes = std::max<uint32_t>(bytes, 1);
}

uint32_t CommandChannels::dif_block_bytes(const Device& device) const {
    return read(device, &PerDevice::dif_block_bytes);
}

void CommandChannels::keep_trigger_config(const Device& device, std::vector<uint16_t> words) {
    std::lock_guard lock(mutex_);
    devices_[&device].trigger_config = std::move(words);
}

std::optional<std::vector<uint16_t>> CommandChannels::trigger_config(const Device& device) const {
    return read(device, &PerDevice::trigger_config);
}

void CommandChannels::keep_broadcast_config(const Device& device,
                                            const std::array<uint32_t, kBroadcastConfigValues>& values) {
    std::lock_guard lock(mutex_);
    devices_[&device].broadcast_config = values;
}

std::optional<std::array<uint32_t, kBroadcastConfigValues>> CommandChannels::broadcast_config(
    const Device& device) const {
    return read(device, &PerDevice::broadcast_config);
}

void CommandChannels::keep_system_command(const Device& device, std::string text) {
    std::lock_guard lock(mutex_);
    // Texts pile up in arrival order, repeats included; nothing shown here clears them.
    devices_[&device].system_commands.push_back(std::move(text));
}

std::vector<std::string> CommandChannels::system_commands(const Device& device) const {
    return read(device, &PerDevice::system_commands);
}

}  // namespace kvt::devsim
