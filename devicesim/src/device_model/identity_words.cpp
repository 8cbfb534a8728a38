// The words that tell what a device is: interface type, version text, disk
// information, and the state word it starts with.
#include <array>

#include "model_parts.h"

namespace kvt::devsim::model {
namespace {

// One storage with room for a selfstart: 512-byte units, this many free.
constexpr uint16_t kUnitBytes = 512;
constexpr uint32_t kFreeUnitsWithRoom = 20000;

void put_u32(std::array<uint16_t, kDiskInfoWordCount>& words, size_t byte, uint32_t value) {
    // The words at byte offsets 6 and 16 are word aligned: words 3-4 and 8-9.
    words[byte / 2] = static_cast<uint16_t>(value);
    words[byte / 2 + 1] = static_cast<uint16_t>(value >> 16);
}

}  // namespace

void install_identity_words(DeviceMemory& memory, const DeviceConfig& config) {
    memory.poke(kInterfaceTypeWord, config.interface_type);

    std::array<uint16_t, kVersionTextWordCount> text{};
    for (size_t i = 0; i < config.firmware.size() && i < text.size(); ++i)
        text[i] = static_cast<uint8_t>(config.firmware[i]);
    memory.poke_block(kVersionTextWord, text);

    std::array<uint16_t, kDiskInfoWordCount> disk{};
    const uint32_t free_units = config.disk_space ? kFreeUnitsWithRoom : 0;
    disk[0] = kUnitBytes;
    put_u32(disk, 6, free_units);
    disk[5] = kUnitBytes;
    put_u32(disk, 16, free_units / 2);
    memory.poke_block(kDiskInfoWord, disk);

    memory.poke(kStateWord, config.measurement == Measurement::running ? kStateMeasuring : 0);
}

}  // namespace kvt::devsim::model
