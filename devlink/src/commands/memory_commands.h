// Device memory: 16-bit words at 32-bit word addresses, read and written as
// single values and blocks, 32-bit word blocks, arbiter blocks and FIFO
// headers. Addresses are passed through unchanged; the one address the
// library gives a meaning is the status word read by readValue's repeat rule.
#pragma once

#include <cstdint>

#include "commands/command_link.h"

namespace kltcp {

enum class MemoryCommand : std::uint16_t {
    ReadValue = 1,
    WriteValue = 2,
    ReadBlock = 3,
    WriteBlock = 4,  // modes 1 and 3, no answer
    WriteArbiterBlock = 16,
    GetFifoHeader = 17,
    WriteBlockAcknowledged = 23,  // mode 2
    ReadDWord = 34,
    ReadDWordBlock = 36,
};

// An answer to readValue that took longer than this is asked for once more.
inline constexpr std::uint32_t SlowValueAnswerMs = 1500;
// The status word whose slow first answer stands when its bit 7 is clear.
inline constexpr std::uint32_t RepeatExemptAddress = 0x500286;

inline constexpr std::uint32_t FifoHeaderFirstPartBytes = 36;
inline constexpr std::uint32_t FifoHeaderSecondPartBytes = 30;

// Write modes: 1 and 3 send command 4 and get no answer; 2 sends command 23,
// which the device acknowledges with its result.
inline constexpr std::uint32_t WriteModeAcknowledged = 2;

std::int32_t readValue(CommandLink& link, std::uint32_t address, std::uint16_t& value);
std::int32_t writeValue(CommandLink& link, std::uint32_t address, std::uint16_t value);
// `words` words into `buffer`; 0 at once after the request for 0 words.
std::int32_t readBlock(CommandLink& link, std::uint32_t address, void* buffer, std::uint32_t words);
// Mode 2 returns the device's result; KLTCP_ERR_ANSWER for a mode other
// than 1, 2 or 3 (nothing is sent).
std::int32_t writeBlock(CommandLink& link, std::uint32_t address, const void* data, std::uint32_t words,
                        std::uint32_t mode);
// `count` 32-bit words into `buffer`, then the device's status.
std::int32_t readDWordBlock(CommandLink& link, std::uint32_t address, void* buffer, std::uint32_t count);
std::int32_t writeArbiterBlock(CommandLink& link, std::uint32_t address, const void* data,
                               std::uint32_t length);
// The device's status; the 36 and 30 bytes that follow it go to the two parts.
std::int32_t getFifoHeader(CommandLink& link, std::uint32_t address, void* firstPart, void* secondPart,
                           std::uint16_t selector);

}  // namespace kltcp
