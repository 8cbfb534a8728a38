// A mutex whose waits can be bounded, shared by the device link and the
// network access library (a registration's in-use lock, the password table,
// the channel-data engine, the device directory, ...).
//
// Built from a plain mutex and a condition variable rather than
// std::timed_mutex: ThreadSanitizer cannot see the timed waits of
// std::timed_mutex (pthread's timed locks) on this toolchain and then reports
// every access that the mutex guards. The condition variable's waits it does
// see. Meets the standard's TimedLockable, so std::unique_lock and
// std::lock_guard work with it.
#ifndef KVT_COMMON_BOUNDED_WAIT_MUTEX_H
#define KVT_COMMON_BOUNDED_WAIT_MUTEX_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kvt {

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

    // False when the mutex stayed held for all of `wait`.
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

}  // namespace kvt

#endif
