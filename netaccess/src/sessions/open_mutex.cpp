#include "sessions/open_mutex.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace netvan {

OpenMutex::OpenMutex() {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return;
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    valid_ = pthread_mutex_init(&mutex_, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
}

OpenMutex::~OpenMutex() {
    if (valid_) pthread_mutex_destroy(&mutex_);
}

OpenMutex::Wait OpenMutex::acquire(std::uint32_t milliseconds) {
    if (!valid_) return Wait::Failed;
    // Tried and retried rather than a timed lock: a timed lock of a robust
    // mutex is invisible to ThreadSanitizer, and the wait is short anyway.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int result = pthread_mutex_trylock(&mutex_);
    while (result == EBUSY && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        result = pthread_mutex_trylock(&mutex_);
    }
    if (result == EBUSY) result = ETIMEDOUT;
    switch (result) {
        case 0:
            return Wait::Acquired;
        case ETIMEDOUT:
            return Wait::TimedOut;
        case EOWNERDEAD:
            // Its holder ended while holding it: this open is refused, and the
            // mutex is repaired and released for the next one.
            pthread_mutex_consistent(&mutex_);
            pthread_mutex_unlock(&mutex_);
            return Wait::Abandoned;
        default:
            return Wait::Failed;
    }
}

void OpenMutex::release() {
    if (valid_) pthread_mutex_unlock(&mutex_);
}

OpenMutex& openMutex() {
    // Never destroyed: the unload closes what it must; a static destructor
    // could run while another thread still waits.
    static OpenMutex* const mutex = new OpenMutex;
    return *mutex;
}

}  // namespace netvan
