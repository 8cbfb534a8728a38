// The clock the actions wait with (tick count and sleep), so that tests can
// run the long waits of a fix on a fake clock.
#ifndef FIXTOOL_ACTION_CLOCK_H
#define FIXTOOL_ACTION_CLOCK_H

#include <cstdint>

namespace fixtool {

class ActionClock {
  public:
    virtual ~ActionClock() = default;
    virtual std::uint32_t tickCount() = 0;
    virtual void sleep(std::uint32_t milliseconds) = 0;
};

// The real clock (libkvtplatform's tick count and sleep).
ActionClock& systemActionClock();

}  // namespace fixtool

#endif
