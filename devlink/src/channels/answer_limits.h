// How much of a device's answer the command channels take: the device
// decides what it announces, so every count and length is checked against
// these before anything of that size is allocated.
#pragma once

#include <kltcp20.h>

#include <cstdint>

#include "commands/command_link.h"

namespace kltcp {

struct AnswerLimits {
    std::uint32_t maxBytes = KLTCP_CHANNEL_ANSWER_MAX_BYTES;  // answer data of one call
    std::uint32_t maxItems = KLTCP_UNIFIED_ANSWER_MAX_ITEMS;  // unified answer items
};

// The result a record holds until the device's result arrives, and after a failure.
inline constexpr std::int32_t NoResultYet = -5;

// Refuses an answer beyond the limits or beyond the memory there is: the link
// is given up, as the rest of the answer is never read.
inline std::int32_t refuseAnswer(CommandLink& link) {
    link.abandon();
    return KLTCP_ERR_NOMEM;
}

}  // namespace kltcp
