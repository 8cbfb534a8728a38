// The library's I/O thread: it watches the sockets that have overlapped
// requests, an event selection or an address-change request (epoll), finishes
// the requests and sets the events. Started on first use, stopped at unload.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "socket_record.h"

namespace kvt::ws2 {

class IoEngine {
  public:
    // The library's engine (lifetime.cpp).
    static IoEngine& instance();

    IoEngine() = default;
    ~IoEngine();
    IoEngine(const IoEngine&) = delete;
    IoEngine& operator=(const IoEngine&) = delete;

    // Watches the socket for what it waits for now. Called with the socket's
    // mutex held. 0, or the platform error number when it cannot be watched.
    int update(SocketRecord& record);
    // update() where nobody waits for its result: when the socket cannot be
    // watched any more, its queued requests complete with that error at once
    // instead of waiting for ever (socket mutex held).
    void rearm(SocketRecord& record);
    // Stops watching the socket and its address watch (socket mutex held).
    void forget(SocketRecord& record);
    // Ends the thread (when the library is unloaded).
    void stop();

  private:
    bool start();
    void run();
    void service_socket(SocketRecord& record, uint32_t events);
    void service_address_watch(SocketRecord& record);

    std::once_flag started_;
    bool running_ = false;
    int poller_ = -1;
    int wake_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace kvt::ws2
