// Tick count and sleep with the platform's units: milliseconds, 32 bits that wrap.
#include <sched.h>
#include <time.h>

#include <cerrno>

#include "kvt/platform.h"

extern "C" uint32_t GetTickCount(void) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

extern "C" void Sleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec rest{static_cast<time_t>(milliseconds / 1000u),
                  static_cast<long>(milliseconds % 1000u) * 1000000L};
    // A signal cuts nanosleep short; sleep the remainder.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}
