/*
 * Tracks a simulated restart. begin marks it as begun and, when given a downtime, sets the time
 * the device is back. Without a downtime the device stays away and never counts as completed.
 */
#include "kvt/devsim/restart_state.h"

namespace kvt::devsim {

void RestartState::begin(std::optional<std::chrono::milliseconds> downtime) {
    std::lock_guard lock(mutex_);
    begun_ = true;
    // A new begin discards the back time of an earlier restart.
    back_at_.reset();
    if (downtime) back_at_ = Clock::now() + *downtime;
}

bool RestartState::away() const {
    std::lock_guard lock(mutex_);
    return begun_ && (!back_at_ || Clock::now() < *back_at_);
}

bool RestartState::completed() const {
    std::lock_guard lock(mutex_);
    return begun_ && back_at_ && Clock::now() >= *back_at_;
}

}  // namespace kvt::devsim
