// Start-up and shut-down of the platform socket library, once per process, and
// the rule by which socket errors become status codes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "socket/socket_binding.h"

namespace kltcp {

// What the socket layer starts and stops together with the socket library:
// the network manager (its mutexes and the first scan of the local addresses)
// and, at shut-down, the address monitor and the registrations.
struct SocketLayerHooks {
    std::function<std::int32_t()> startNetManager;
    std::function<void()> stopNetManager;
};

class SocketLayer {
public:
    SocketLayer(SocketBinding& binding, SocketLayerHooks hooks);
    ~SocketLayer();
    SocketLayer(const SocketLayer&) = delete;
    SocketLayer& operator=(const SocketLayer&) = delete;

    // Starts the socket library on the first call; every later call returns
    // the same state (0 when running, else the failure code; -5 after shut-down).
    std::int32_t startUp();
    // Stops what startUp started; the state is -5 afterwards.
    void shutDown();

    std::int32_t state() const { return state_.load(); }
    SocketBinding& binding() { return binding_; }

    // 6600 minus the calling thread's last socket error; 6600 when the error
    // cannot be asked for.
    std::int32_t lastErrorCode();

private:
    SocketBinding& binding_;
    SocketLayerHooks hooks_;
    std::atomic<std::int32_t> state_;
    std::mutex startMutex_;
    bool shutDown_ = false;
};

}  // namespace kltcp
