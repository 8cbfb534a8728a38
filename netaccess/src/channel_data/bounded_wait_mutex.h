// A mutex whose waits can be bounded (the engine lock and the synchronisation
// lock), built from a mutex and a condition variable: the timed wait of
// std::timed_mutex is invisible to ThreadSanitizer on this toolchain, which
// then reports every access that the mutex guards.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace netvan {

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

}  // namespace netvan
