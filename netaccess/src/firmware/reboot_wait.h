// The device reboot with its wait for the device: going down, coming back,
// and (when DHCP gave the PC its address) the PC's address being renewed.
#pragma once

#include <cstdint>

namespace netvan::firmware {

inline constexpr std::uint16_t kRestartedRunState = 0x5A5A;

std::int32_t rebootAndWait(std::int32_t session, const char* deviceName, std::uint32_t timeoutMs);

}  // namespace netvan::firmware
