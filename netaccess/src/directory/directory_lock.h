// The directory's own lock. The device link calls Ether_ConnectionClosed from
// its threads (inside KLTCP_Hangup) while callers use the directory from
// theirs, so every operation holds it, with a bounded wait like every lock of
// the system. It is a leaf lock: nothing calls into the device link, ends a
// tunnel or destroys a channel-data engine while holding it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace netvan {

inline constexpr std::chrono::milliseconds kDirectoryWait{2000};

// Thrown when the lock could not be taken in time; exports turn it into -5.
struct DirectoryBusy : std::runtime_error {
    DirectoryBusy() : std::runtime_error("device directory busy") {}
};

// A mutex with a bounded wait from a mutex and a condition variable: the
// timed wait of std::timed_mutex is invisible to ThreadSanitizer on this
// toolchain.
class DirectoryMutex {
  public:
    bool tryLockFor(std::chrono::milliseconds wait) {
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

class DirectoryLock {
  public:
    explicit DirectoryLock(DirectoryMutex& mutex) : mutex_(mutex) {
        if (!mutex_.tryLockFor(kDirectoryWait)) throw DirectoryBusy{};
    }
    ~DirectoryLock() { mutex_.unlock(); }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

  private:
    DirectoryMutex& mutex_;
};

}  // namespace netvan
