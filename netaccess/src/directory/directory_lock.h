// The directory's own lock. The device link calls Ether_ConnectionClosed from
// its threads (inside KLTCP_Hangup) while callers use the directory from
// theirs, so every operation holds it, with a bounded wait like every lock of
// the system. It is a leaf lock: nothing calls into the device link, ends a
// tunnel or destroys a channel-data engine while holding it.
#pragma once

#include <chrono>
#include <mutex>
#include <stdexcept>

namespace netvan {

inline constexpr std::chrono::milliseconds kDirectoryWait{2000};

// Thrown when the lock could not be taken in time; exports turn it into -5.
struct DirectoryBusy : std::runtime_error {
    DirectoryBusy() : std::runtime_error("device directory busy") {}
};

class DirectoryLock {
  public:
    explicit DirectoryLock(std::timed_mutex& mutex) : lock_(mutex, std::defer_lock) {
        if (!lock_.try_lock_for(kDirectoryWait)) throw DirectoryBusy{};
    }

  private:
    std::unique_lock<std::timed_mutex> lock_;
};

}  // namespace netvan
