/*
 * Supplies the process-wide clock: a function-local static SystemClock passes tick count and sleep
 * straight to the platform's GetTickCount and Sleep.
 */
#include "base/clock.h"

#include <kvt/platform.h>

namespace kltcp {
namespace {

class SystemClock final : public Clock {
  public:
    std::uint32_t tickCount() override { return GetTickCount(); }
    void sleep(std::uint32_t milliseconds) override { Sleep(milliseconds); }
};

}  // namespace

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace kltcp
