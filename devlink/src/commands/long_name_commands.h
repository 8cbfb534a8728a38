// The device's long name (at most 32 characters) over a connection.
#pragma once

#include <cstdint>

#include "commands/command_link.h"

namespace kltcp {

enum class LongNameCommand : std::uint16_t { Change = 8, Read = 4352 };

inline constexpr std::size_t MaxLongNameLength = 32;
inline constexpr std::size_t LongNameAnswerBytes = MaxLongNameLength + 1;

// The 33-byte answer into `longName`, whose last byte is always 0.
std::int32_t getLongName(CommandLink& link, char* longName);
// The device's answer; KLTCP_ERR_RANGE for a name of more than 32 characters
// (nothing is sent).
std::int32_t changeLongName(CommandLink& link, const char* longName);

}  // namespace kltcp
