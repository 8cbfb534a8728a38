// Process-wide connection settings set by KLTCP_SetCooperationMode: the answer
// time-out of every command and the cooperation pause of sends.
#pragma once

#include <cstdint>

#include "base/clock.h"

namespace kltcp {

inline constexpr std::uint32_t DefaultResponseTimeoutMs = 45000;

// The base time-out for every answer awaited on a connection (ms).
std::uint32_t responseTimeout();

// Sends pause now and then so that a slow device (or the PC's other programs)
// get the line: when enabled, a pause of `pauseMs` once more than
// `intervalMs` have passed since the last pause.
struct CooperationMode {
    bool enabled = false;
    std::uint32_t intervalMs = 20;
    std::uint32_t pauseMs = 5;
};

// Sets the cooperation mode and the answer time-out (0 sets the default,
// values above MaxTimeoutMs set that). `reserved` is kept and has no effect.
void setCooperationMode(const CooperationMode& mode, std::int32_t reserved, std::uint32_t responseTimeoutMs);
CooperationMode cooperationMode();

// Takes the cooperation pause when one is due (before each piece of a send).
// The time of the last pause is shared by all connections of the process.
void cooperationPause(Clock& clock);

}  // namespace kltcp
