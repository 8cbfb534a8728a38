// The directory's own lock. The device link calls Ether_ConnectionClosed from
// its threads (inside KLTCP_Hangup) while callers use the directory from
// theirs, so every operation holds it, with a bounded wait like every lock of
// the system. It is a leaf lock: nothing calls into the device link, ends a
// tunnel or destroys a channel-data engine while holding it.
#pragma once

#include <kvt/common/bounded_wait_mutex.h>

#include <chrono>
#include <stdexcept>

namespace netvan {

inline constexpr std::chrono::milliseconds kDirectoryWait{2000};

// Thrown when the lock could not be taken in time; exports turn it into -5.
struct DirectoryBusy : std::runtime_error {
    DirectoryBusy() : std::runtime_error("device directory busy") {}
};

// Holds the directory mutex (a bounded-wait mutex) for one operation.
class DirectoryLock {
  public:
    explicit DirectoryLock(kvt::BoundedWaitMutex& mutex) : mutex_(mutex) {
        if (!mutex_.try_lock_for(kDirectoryWait)) throw DirectoryBusy{};
    }
    ~DirectoryLock() { mutex_.unlock(); }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

  private:
    kvt::BoundedWaitMutex& mutex_;
};

}  // namespace netvan
