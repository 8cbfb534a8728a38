/*
 * Gives every action one shared ActionClock for the program's life, reading the platform tick
 * count and sleeping on the calling thread.
 */
#include "fixtool/action_clock.h"

#include "kvt/platform.h"

namespace fixtool {
namespace {

class SystemActionClock final : public ActionClock {
  public:
    std::uint32_t tickCount() override { return GetTickCount(); }
    void sleep(std::uint32_t milliseconds) override { Sleep(milliseconds); }
};

}  // namespace

ActionClock& systemActionClock() {
    static SystemActionClock clock;
    return clock;
}

}  // namespace fixtool
