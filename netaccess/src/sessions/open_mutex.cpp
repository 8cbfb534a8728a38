#include "sessions/open_mutex.h"

#include <cerrno>
#include <ctime>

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
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int result;
    do {
        result = pthread_mutex_clocklock(&mutex_, CLOCK_MONOTONIC, &deadline);
    } while (result == EINTR);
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
