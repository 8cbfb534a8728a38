// Programming a staged image: the image goes to the device's staging memory,
// then the program command tells the device to take it into its flash. The
// device may ask for one repeat (-2311).
#pragma once

#include <cstdint>

#include "firmware/staging_image.h"

namespace netvan::firmware {

inline constexpr std::uint32_t kStagingAddress = 0x00410000;

// The device's answer (sign-extended), or the failure of the write, the
// command send or the answer receive.
std::int32_t programStagedImage(std::int32_t session, const StagingImage& image);

}  // namespace netvan::firmware
