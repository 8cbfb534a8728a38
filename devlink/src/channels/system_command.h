// System commands: a text the device executes, answered with a 4-byte result.
#pragma once

#include <cstdint>
#include <string_view>

#include "commands/command_link.h"

namespace kltcp {

inline constexpr std::uint16_t SystemCommandCode = 66;
inline constexpr std::uint16_t SystemCommandPrefixSize = 4;  // code and total length

// The text of at most KLTCP_SYSTEM_COMMAND_MAX_LENGTH characters goes out
// behind the code and the total length; the result is awaited with the
// response time-out + `extraWaitMs`.
std::int32_t execSystemCommand(CommandLink& link, std::string_view text, std::int32_t& result,
                               std::uint32_t extraWaitMs);

}  // namespace kltcp
