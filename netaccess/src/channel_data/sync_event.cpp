/*
 * Implements a one-shot event: lock_ guards the armed flag with a bounded wait, while event_mutex_
 * and the condition variable carry the signaled flag and a generation count that set_locked
 * raises, so a waiter still wakes after a later arm has cleared the flag.
 */
#include "sync_event.h"

namespace netvan {
namespace {
constexpr std::chrono::milliseconds kLockWait{2000};
}

void SyncEvent::set_locked() {
    std::lock_guard guard(event_mutex_);
    ++generation_;
    signaled_ = true;
    event_.notify_all();
}

int32_t SyncEvent::arm() {
    std::unique_lock guard(lock_, kLockWait);
    if (!guard.owns_lock()) return -5;
    // An armed event is set first, so the earlier waiter returns before the event is reset for the
    // new one.
    if (armed_) {
        armed_ = false;
        set_locked();
    }
    {
        std::lock_guard event_guard(event_mutex_);
        signaled_ = false;
    }
    armed_ = true;
    return 0;
}

void SyncEvent::wait(uint32_t ms) {
    std::unique_lock guard(event_mutex_);
    const uint64_t start = generation_;
    // The generation check wakes a waiter even when arm has already reset signaled_.
    event_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return signaled_ || generation_ != start; });
    signaled_ = false;
}

void SyncEvent::signal() {
    std::unique_lock guard(lock_, kLockWait);
    if (!guard.owns_lock() || !armed_) return;
    armed_ = false;
    set_locked();
}

bool SyncEvent::armed() const {
    std::unique_lock guard(lock_, kLockWait);
    return guard.owns_lock() && armed_;
}

}  // namespace netvan
