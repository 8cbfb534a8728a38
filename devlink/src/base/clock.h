// The time source of the procedures that wait: a millisecond tick count that
// wraps at 2^32 and a sleep. Taken as a parameter so that tests can run the
// waiting procedures on a fake clock.
#pragma once

#include <cstdint>

namespace kltcp {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::uint32_t tickCount() = 0;
    virtual void sleep(std::uint32_t milliseconds) = 0;

    // Milliseconds since `start`, correct across the wrap of the tick count.
    std::uint32_t elapsedSince(std::uint32_t start) { return tickCount() - start; }
};

// The platform's monotonic tick count and sleep.
Clock& systemClock();

}  // namespace kltcp
