// Unified commands: three command values and any number of byte items each
// way (the answer: unified_answer.h).
#pragma once

#include <kltcp20.h>

#include <cstdint>
#include <vector>

#include "channels/answer_limits.h"
#include "channels/gather_send.h"
#include "commands/command_link.h"

namespace kltcp {

inline constexpr std::uint16_t UnifiedCommandCode = 67;
inline constexpr std::uint16_t UnifiedHeaderSize = 20;

// KLTCP_ERR_NULLARG, KLTCP_ERR_ARG or KLTCP_ERR_RANGE for a record that
// cannot be sent; 0 when it can.
std::int32_t checkUnifiedCommand(const KLTCP_UNIFIED_COMMAND* record);

// The request header: code, header length, the command values, the number
// of items and the items' lengths.
std::vector<std::uint8_t> unifiedRequestHeader(const KLTCP_UNIFIED_COMMAND& record);

// Resets the record's answer, sends the request (header and every item's
// data in one gather send) and receives the answer. The record has passed
// checkUnifiedCommand.
std::int32_t execUnifiedCommand(CommandLink& link, GatherSender& gather, KLTCP_UNIFIED_COMMAND& record,
                                const AnswerLimits& limits = {});

}  // namespace kltcp
