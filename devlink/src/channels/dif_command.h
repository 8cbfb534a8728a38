// DIF commands: a free command code with a byte payload. Codes 51 and 52 are
// answered in blocks (dif_answer.h), every other code with a 4-byte result.
#pragma once

#include <kltcp20.h>

#include <cstdint>

#include "channels/answer_limits.h"
#include "channels/gather_send.h"
#include "commands/command_link.h"

namespace kltcp {

inline constexpr std::uint16_t DifHeaderLength = 8;

// True for the codes whose answer comes in blocks.
bool difAnswersInBlocks(std::uint16_t code);

// Sends the request (frame header and input in one gather send) and receives
// the answer into the record, which is reset first. The caller has checked
// that input data is there for an input length.
std::int32_t execDifCommand(CommandLink& link, GatherSender& gather, std::uint16_t code,
                            KLTCP_DIF_COMMAND& record, const AnswerLimits& limits = {});

}  // namespace kltcp
