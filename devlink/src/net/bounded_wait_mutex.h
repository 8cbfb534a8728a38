// A mutex whose waits can be bounded, built from a mutex and a condition
// variable. std::timed_mutex would do, but its timed wait is invisible to
// ThreadSanitizer on this toolchain, which then reports every access that
// the mutex guards.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kltcp {

class BoundedWaitMutex {
  public:
    void lock() {
        std::unique_lock guard(state_);
        released_.wait(guard, [this] { return !held_; });
        held_ = true;
    }

    bool try_lock() {
        std::lock_guard guard(state_);
        if (held_) return false;
        held_ = true;
        return true;
    }

    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
        std::unique_lock guard(state_);
        if (!released_.wait_for(guard, wait, [this] { return !held_; })) return false;
        held_ = true;
        return true;
    }

    void unlock() {
        {
            std::lock_guard guard(state_);
            held_ = false;
        }
        released_.notify_one();
    }

  private:
    std::mutex state_;
    std::condition_variable released_;
    bool held_ = false;
};

}  // namespace kltcp
