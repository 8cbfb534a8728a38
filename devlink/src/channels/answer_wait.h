// How long an answer is awaited when a caller adds an extra wait to the
// response time-out.
#pragma once

#include <algorithm>
#include <cstdint>

#include "commands/command_link.h"

namespace kltcp {

// The response time-out and `extraMs`, without wrapping.
inline std::uint32_t responseTimeoutPlus(CommandLink& link, std::uint32_t extraMs) {
    const std::uint64_t timeout = std::uint64_t{link.responseTimeout()} + extraMs;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(timeout, UINT32_MAX));
}

}  // namespace kltcp
