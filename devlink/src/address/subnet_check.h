// Whether an IP address and subnet mask can be given to a device.
#pragma once

#include <cstdint>

namespace kltcp {

// Both values in host order. 0, or -3284 (mask), -3289 (address class),
// -3290 (host part all zeros or all ones).
std::int32_t checkSubnetMask(std::uint32_t ip, std::uint32_t mask);

}  // namespace kltcp
