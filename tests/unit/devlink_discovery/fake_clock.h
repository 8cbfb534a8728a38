// A clock that moves only when told: by sleeps and by the fakes that stand in
// for waiting.
#pragma once

#include <cstdint>
#include <vector>

#include "base/clock.h"

namespace kltcp::testing {

class FakeClock final : public Clock {
  public:
    explicit FakeClock(std::uint32_t start = 1000) : now_(start) {}

    std::uint32_t tickCount() override { return now_; }
    void sleep(std::uint32_t milliseconds) override {
        sleeps.push_back(milliseconds);
        now_ += milliseconds;
    }
    void advance(std::uint32_t milliseconds) { now_ += milliseconds; }

    std::vector<std::uint32_t> sleeps;

  private:
    std::uint32_t now_;
};

}  // namespace kltcp::testing
