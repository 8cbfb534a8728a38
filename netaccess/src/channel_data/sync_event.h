// The synchronisation event of the merge store: armed by a synchronise call,
// set when a frame with the synchronisation marker arrives or the receive
// thread reports an error, so that the waiting caller returns at once.
#pragma once

#include <kvt/common/bounded_wait_mutex.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace netvan {

class SyncEvent {
public:
    // Releases an earlier waiter, resets the event and arms it; -5 when the
    // lock is not obtained within 2000 ms.
    int32_t arm();
    // Waits until the event is set or `ms` passed; the outcome is not reported.
    void wait(uint32_t ms);
    // Sets the event when armed (and disarms it).
    void signal();
    bool armed() const;

private:
    void set_locked();

    mutable kvt::BoundedWaitMutex lock_;  // the synchronisation mutex
    std::mutex event_mutex_;
    std::condition_variable event_;
    uint64_t generation_ = 0;  // sets so far; a waiter wakes when it moves
    bool signaled_ = false;
    bool armed_ = false;
};

}  // namespace netvan
