// Time spent since a tick count of the action clock (the tick count wraps).
#ifndef FIXTOOL_SRC_ELAPSED_H
#define FIXTOOL_SRC_ELAPSED_H

#include <cstdint>

#include "fixtool/action_clock.h"

namespace fixtool {

class Stopwatch {
  public:
    explicit Stopwatch(ActionClock& clock) : clock_(clock), start_(clock.tickCount()) {}
    std::uint32_t elapsedMs() const { return clock_.tickCount() - start_; }

  private:
    ActionClock& clock_;
    std::uint32_t start_;
};

}  // namespace fixtool

#endif
