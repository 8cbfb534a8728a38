// A device's restart after a reboot request: away (no status answers) until
// the restart time has passed, then back with the restarted run state.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace kvt::devsim {

inline constexpr uint16_t kRestartedRunState = 0x5A5A;

class RestartState {
  public:
    // Starts a restart that takes `downtime`; none: the device never returns.
    void begin(std::optional<std::chrono::milliseconds> downtime);
    // Inside a restart that has not ended.
    bool away() const;
    // A restart has ended (the status reports kRestartedRunState).
    bool completed() const;
    // The run state the status shows: `configured` until a restart completed.
    uint16_t run_state(uint16_t configured) const { return completed() ? kRestartedRunState : configured; }

  private:
    using Clock = std::chrono::steady_clock;
    mutable std::mutex mutex_;
    bool begun_ = false;
    std::optional<Clock::time_point> back_at_;  // none while begun: never
};

}  // namespace kvt::devsim
