// The device's I2C bus: a command list of 16-bit words goes out with command
// 13 (the first word is the I2C operation code), and the device's answer
// words are read separately.
#pragma once

#include <cstdint>

#include "commands/command_link.h"

namespace kltcp {

inline constexpr std::uint16_t I2cWriteCommandCode = 13;
// The request is built in 8192 bytes: the frame header and at most 4092 words.
inline constexpr std::uint32_t I2cRequestBytes = 8192;
inline constexpr std::uint16_t MaxI2cCommandWords = (I2cRequestBytes - 8) / 2;

// How many words of a command list (the operation code included) form the
// command head for `operationCode`; 0 for unknown codes.
std::uint16_t i2cHeadWords(std::uint16_t operationCode);

// Sends the command list; KLTCP_ERR_RANGE for an empty list, more than
// 4092 words, or fewer words than the operation's head (nothing is sent).
std::int32_t i2cWriteCommand(CommandLink& link, const std::uint16_t* words, std::uint16_t count);
// `count` answer words into `buffer`.
std::int32_t i2cReceiveBlock(CommandLink& link, std::uint16_t* buffer, std::uint16_t count);

}  // namespace kltcp
