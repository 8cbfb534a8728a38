// The block answer of a DIF command: blocks of an 8-byte header (i32 result,
// u32 length) and that many bytes; a block with the result KLTCP_MORE_DATA is
// followed by another. The blocks are joined on the process heap. Works over
// any command link, so it can be tested and fuzzed without a connection.
#pragma once

#include <kltcp20.h>

#include <cstdint>

#include "channels/answer_limits.h"
#include "commands/command_link.h"

namespace kltcp {

inline constexpr std::uint32_t DifBlockHeaderSize = 8;

// Result -5, no answer data.
void resetDifAnswer(KLTCP_DIF_COMMAND& record);

// Receives the blocks into the record, each header and block within the
// response time-out. 0; KLTCP_ERR_NOMEM when the heap has no room or the
// blocks announce more than `limits.maxBytes` in all (the link is abandoned:
// the rest of the answer is never read); KLTCP_ERR_ANSWER after more than 16
// empty blocks in a row that announce more (the link is abandoned); a
// transfer status. Every failure
// leaves the record reset and nothing allocated.
std::int32_t receiveDifAnswer(CommandLink& link, KLTCP_DIF_COMMAND& record, const AnswerLimits& limits = {});

}  // namespace kltcp
