// Device control: the reboot request, the reset and the rack log-in.
#pragma once

#include <cstdint>

#include "commands/command_link.h"

namespace kltcp {

enum class ControlCommand : std::uint16_t { SetReboot = 20, RackLogIn = 28, ResetDevice = 60 };

inline constexpr std::size_t MaxRackNameLength = 16;

// 0 when the device acknowledges with the marker word, else KLTCP_ERR_ANSWER.
std::int32_t setReboot(CommandLink& link);
// The device's result, awaited with the response time-out plus `extraWaitMs`.
std::int32_t resetDevice(CommandLink& link, std::uint16_t value, std::uint32_t extraWaitMs);
// The device's answer negated; KLTCP_ERR_RANGE for a name of more than 16
// characters (nothing is sent).
std::int32_t rackLogIn(CommandLink& link, const char* rackName);

}  // namespace kltcp
