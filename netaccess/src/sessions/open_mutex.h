// The lock that serialises the opening of connection types 3 and 4. A robust
// mutex: when a thread that held it ends without letting go, the next waiter
// is told so ("abandoned"); that open gives -5, and the mutex is made
// consistent and released again so that later opens work.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace netvan {

class OpenMutex {
  public:
    enum class Wait { Acquired, TimedOut, Abandoned, Failed };

    OpenMutex();
    ~OpenMutex();
    OpenMutex(const OpenMutex&) = delete;
    OpenMutex& operator=(const OpenMutex&) = delete;

    // Waits at most `milliseconds`. Only Acquired leaves the caller holding it.
    Wait acquire(std::uint32_t milliseconds);
    void release();

  private:
    pthread_mutex_t mutex_;
    bool valid_ = false;
};

inline constexpr std::uint32_t kOpenMutexWaitMs = 2000;

// The lock of the process; created at load, closed at unload.
OpenMutex& openMutex();

}  // namespace netvan
