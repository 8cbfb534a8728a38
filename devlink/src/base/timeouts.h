// Time-outs of the device link. Every wait takes at most MaxTimeoutMs (about
// 24.8 days): longer values are cut to it, and sums of a time-out and an extra
// wait are cut the same way, so a long time-out never wraps into a short or an
// expired one.
#pragma once

#include <kltcp20.h>

#include <algorithm>
#include <cstdint>

#include "base/clock.h"

namespace kltcp {

inline constexpr std::uint32_t MaxTimeoutMs = KLTCP_MAX_TIMEOUT_MS;

inline std::uint32_t cappedTimeout(std::uint64_t milliseconds) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(milliseconds, MaxTimeoutMs));
}

// `baseMs` and `extraMs` together, capped.
inline std::uint32_t timeoutPlus(std::uint32_t baseMs, std::uint32_t extraMs) {
    return cappedTimeout(std::uint64_t{baseMs} + extraMs);
}

// A deadline on the clock's wrapping 32-bit tick count. The time passed is
// summed in 64 bits from tick to tick, which is exact as long as it is asked
// at least once per 2^32 ms; every wait in between is bounded by remaining().
class Deadline {
  public:
    Deadline(Clock& clock, std::uint32_t timeoutMs)
        : clock_(clock), timeoutMs_(cappedTimeout(timeoutMs)), lastTick_(clock.tickCount()) {}

    // Milliseconds left; 0 once the deadline has passed.
    std::uint32_t remaining() {
        const std::uint32_t now = clock_.tickCount();
        elapsedMs_ += static_cast<std::uint32_t>(now - lastTick_);
        lastTick_ = now;
        return elapsedMs_ >= timeoutMs_ ? 0 : static_cast<std::uint32_t>(timeoutMs_ - elapsedMs_);
    }
    // The same time-out again from now.
    void restart() {
        lastTick_ = clock_.tickCount();
        elapsedMs_ = 0;
    }

  private:
    Clock& clock_;
    const std::uint64_t timeoutMs_;
    std::uint32_t lastTick_;
    std::uint64_t elapsedMs_ = 0;
};

}  // namespace kltcp
