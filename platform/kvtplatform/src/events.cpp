// Event objects: a flag, a mutex and a condition variable. A manual-reset event
// stays set until reset; an auto-reset event is consumed by the waiter it wakes.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "kvt/platform.h"

struct kvt_event {
    std::mutex mutex;
    std::condition_variable changed;
    bool manual_reset;
    bool set;
};

extern "C" kvt_event_t kvt_event_create(int manual_reset, int initially_set) {
    return new (std::nothrow) kvt_event{{}, {}, manual_reset != 0, initially_set != 0};
}

extern "C" int kvt_event_set(kvt_event_t event) {
    if (event == nullptr) return 0;
    // Notified under the lock: a waiter may close the event as soon as its
    // wait returns, so nothing here may touch the event after the unlock.
    std::lock_guard lock(event->mutex);
    event->set = true;
    if (event->manual_reset) {
        event->changed.notify_all();
    } else {
        event->changed.notify_one();
    }
    return 1;
}

extern "C" int kvt_event_reset(kvt_event_t event) {
    if (event == nullptr) return 0;
    std::lock_guard lock(event->mutex);
    event->set = false;
    return 1;
}

extern "C" uint32_t kvt_event_wait(kvt_event_t event, uint32_t milliseconds) {
    if (event == nullptr) return KVT_WAIT_FAILED;
    try {
        std::unique_lock lock(event->mutex);
        const auto is_set = [event] { return event->set; };
        if (milliseconds == KVT_INFINITE) {
            event->changed.wait(lock, is_set);
        } else if (!event->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), is_set)) {
            return KVT_WAIT_TIMEOUT;
        }
        if (!event->manual_reset) event->set = false;
        return KVT_WAIT_OBJECT_0;
    } catch (...) {
        return KVT_WAIT_FAILED;
    }
}

extern "C" void kvt_event_close(kvt_event_t event) {
    delete event;
}
