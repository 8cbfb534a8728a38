// How long an answer is awaited when a caller adds an extra wait to the
// response time-out.
#pragma once

#include <cstdint>

#include "base/timeouts.h"

#include "commands/command_link.h"

namespace kltcp {

// The response time-out and `extraMs`, without wrapping.
inline std::uint32_t responseTimeoutPlus(CommandLink& link, std::uint32_t extraMs) {
    return timeoutPlus(link.responseTimeout(), extraMs);
}

}  // namespace kltcp
