// The TCP side of all devices: one thread accepts on every device's listening
// socket, and each connection is served on its own thread until it ends or
// the simulator stops.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvt/devsim/dispatch.h"
#include "log_sink.h"
#include "stop_signal.h"

namespace kvt::devsim {

class TcpService {
  public:
    TcpService(const Dispatcher& dispatcher, StopSignal& stop, LogSink log);
    ~TcpService();
    TcpService(const TcpService&) = delete;
    TcpService& operator=(const TcpService&) = delete;

    bool listen(Device& device, uint16_t port, std::string& error);
    void start();
    // After the stop signal: ends every connection, joins every thread, closes every socket.
    void join();

  private:
    struct Listener {
        Device* device;
        int fd;
    };
    struct Connection {
        std::thread thread;
        std::mutex mutex;  // guards fd between the connection's thread and join()
        int fd = -1;
        std::atomic<bool> done{false};
    };

    void accept_loop();
    void accept_all(const Listener& listener);
    void serve(Connection& connection, Device& device);
    void reap_finished();

    const Dispatcher& dispatcher_;
    StopSignal& stop_;
    LogSink log_;
    std::vector<Listener> listeners_;
    std::thread acceptor_;
    std::list<std::unique_ptr<Connection>> connections_;  // touched by the acceptor, then by join()
};

}  // namespace kvt::devsim
