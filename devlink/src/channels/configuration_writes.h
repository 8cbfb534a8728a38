// The two configuration writes the device takes without answer: the trigger
// configuration (command 15) and the data object broadcast configuration
// (command 68).
#pragma once

#include <cstdint>
#include <span>

#include "commands/command_link.h"

namespace kltcp {

inline constexpr std::uint16_t TriggerConfigCode = 15;
inline constexpr std::uint16_t BroadcastConfigCode = 68;
inline constexpr std::uint16_t BroadcastConfigValues = 10;
inline constexpr std::uint16_t BroadcastConfigSize = 4 + 4 * BroadcastConfigValues;

// Header length 8 + 2 x words (the words count as part of the header), data
// length = number of words. At most KLTCP_TRIGGER_CONFIG_MAX_WORDS words.
std::int32_t setTriggerConfig(CommandLink& link, std::span<const std::uint16_t> words);
// Code, total length 44, then the ten values.
std::int32_t setBroadcastConfig(CommandLink& link,
                                std::span<const std::uint32_t, BroadcastConfigValues> values);

}  // namespace kltcp
