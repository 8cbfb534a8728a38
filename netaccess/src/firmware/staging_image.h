// The image that Ether_FirmwareUpdateEx puts into the device's staging memory:
// every record's data at its word address (low 16 bits) in a 128 KiB buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace netvan::firmware {

inline constexpr std::size_t kStagingWords = 0x20000 / 2;

struct StagingImage {
    std::vector<std::uint16_t> words = std::vector<std::uint16_t>(kStagingWords, 0);
    // The last record's address low plus its word count.
    std::uint32_t lengthWords = 0;
};

// 0, or -71 for a record cut short or one whose data would reach beyond the
// buffer (nothing of it is copied). A body of 3 words or fewer has no records.
std::int32_t stageBody(std::span<const std::uint16_t> body, StagingImage& image);

}  // namespace netvan::firmware
