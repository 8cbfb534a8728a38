// The answer of a unified command: the device's result (i32), the number of
// answer items (u32), their lengths (u32 each) and their bytes, one item
// after the other. The items go to the caller as locked global blocks. Works
// over any command link, so it can be tested and fuzzed without a connection.
#pragma once

#include <kltcp20.h>

#include <cstdint>

#include "channels/answer_limits.h"
#include "commands/command_link.h"

namespace kltcp {

// Result -5, no answer items.
void resetUnifiedAnswer(KLTCP_UNIFIED_COMMAND& record);

// Receives the answer into the record: the result within the response
// time-out + record.extraWaitMs, everything else within the response time-out.
// 0; KLTCP_ERR_NOMEM when memory runs out or the answer announces more than
// `limits` allow (the link is abandoned: the rest of the answer is never
// read); a transfer status. Every failure leaves the record reset and nothing
// allocated.
std::int32_t receiveUnifiedAnswer(CommandLink& link, KLTCP_UNIFIED_COMMAND& record,
                                  const AnswerLimits& limits = {});

}  // namespace kltcp
