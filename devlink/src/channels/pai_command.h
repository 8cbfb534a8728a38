// PAI commands: the device runs a command on its GRAM memory and tells how
// many output words it left at the command's output address, which are then
// read like a memory block. The input is expected in the device's memory
// already; the library does not send it.
#pragma once

#include <kltcp20.h>

#include <cstdint>
#include <vector>

#include "channels/monitor.h"
#include "commands/command_link.h"

namespace kltcp {

inline constexpr std::uint16_t PaiCommandCode = 39;
inline constexpr std::uint16_t PaiRecordSize = 30;  // the device's record
inline constexpr std::uint16_t PaiRequestSize = 8 + PaiRecordSize;
inline constexpr std::uint32_t PaiAnswerSize = 6;  // i16 result, u32 number of output words
// The result when the device delivered more words than the caller's buffer takes.
inline constexpr std::int32_t PaiOutputCut = -5;

// The request: frame header (39, 38, 0) and the record in the device's
// layout, the pointers as their low 32 bits.
std::vector<std::uint8_t> paiRequest(const KLTCP_PAI_COMMAND& command);

// Sends the request, receives the answer (within the response time-out +
// dwQuitTimeout) and reads the output words; every step goes to `trace`,
// where `connection` names the device. The device's result, PaiOutputCut, or
// a transfer status; dwOutDataLength is set as soon as the answer is in.
std::int32_t execPaiCommand(CommandLink& link, std::uint32_t connection, KLTCP_PAI_COMMAND& command,
                            const MonitorTrace& trace);

}  // namespace kltcp
