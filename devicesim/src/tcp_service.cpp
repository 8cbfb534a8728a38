/*
 * Accepts TCP connections for every device and serves each one on its own thread. listen must be
 * called for each device before start, because accept_loop copies the listening descriptors once.
 * After that, only the acceptor thread adds and reaps connections_. join, after the stop, first
 * joins the acceptor so the list no longer changes, then shuts down every live connection, joins
 * the connection threads and closes the listeners.
 */
#include "tcp_service.h"

#include <cerrno>
#include <cstring>

#include "kvt/devsim/device.h"
#include "kvt/devsim/ipv4.h"
#include "kvt/posix_net.h"
#include "socket_setup.h"
#include "socket_stream.h"

namespace kvt::devsim {

TcpService::TcpService(const Dispatcher& dispatcher, StopSignal& stop, LogSink log)
    : dispatcher_(dispatcher), stop_(stop), log_(std::move(log)) {}

TcpService::~TcpService() {
    join();
}

bool TcpService::listen(Device& device, uint16_t port, std::string& error) {
    const int fd = open_tcp_listener(device.address_net(), port, error);
    if (fd < 0) return false;
    listeners_.push_back({&device, fd});
    return true;
}

void TcpService::start() {
    acceptor_ = std::thread([this] { accept_loop(); });
}

void TcpService::accept_loop() {
    std::vector<int> fds;
    for (const Listener& listener : listeners_) fds.push_back(listener.fd);
    fds.push_back(stop_.fd());
    while (!stop_.triggered()) {
        // The stop descriptor is last in fds, so every wait also ends when the stop fires.
        const int ready = kvt_wait_readable(fds.data(), fds.size(), KVT_INFINITE);
        if (stop_.triggered()) break;
        if (ready < 0) {
            if (log_) log_(std::string("waiting for connections failed: ") + std::strerror(-ready));
            break;
        }
        // Every listener, not only the one reported, so that a busy device starves no other.
        for (const Listener& listener : listeners_) accept_all(listener);
        reap_finished();
    }
}

void TcpService::accept_all(const Listener& listener) {
    for (;;) {
        const int fd = kvt_sock_accept(listener.fd, nullptr, nullptr);
        // Listeners are non-blocking, so EAGAIN means the queue is empty; one wakeup accepts every
        // pending connection.
        if (fd == -EAGAIN || fd == -EWOULDBLOCK) return;
        if (fd == -ECONNABORTED) continue;  // the peer gave up before we took it
        if (fd < 0) {
            if (log_) log_(listener.device->name() + ": accept failed: " + std::strerror(-fd));
            return;
        }
        // Disables send coalescing so each small answer goes out at once.
        kvt_sock_set_nodelay(fd, 1);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection& added = *connection;
        try {
            // The Connection lives on the heap, so the reference the thread keeps stays valid
            // after the unique_ptr moves into the list.
            added.thread = std::thread([this, &added, device = listener.device] { serve(added, *device); });
        } catch (const std::exception& failure) {
            if (log_) log_(listener.device->name() + ": no thread for a connection: " + failure.what());
            kvt_sock_close(fd);
            continue;
        }
        connections_.push_back(std::move(connection));
    }
}

void TcpService::serve(Connection& connection, Device& device) {
    try {
        SocketStream stream(connection.fd, stop_);
        dispatcher_.serve_connection(device, stream, stop_, log_);
    } catch (const std::exception& failure) {
        if (log_) log_(device.name() + ": connection failed: " + failure.what());
    }
    // fd is cleared under the mutex, so join never shuts down a descriptor number the system may
    // already have reused. done is set last, so reap_finished only joins a thread that is already
    // returning.
    std::lock_guard lock(connection.mutex);
    kvt_sock_close(connection.fd);
    connection.fd = -1;
    connection.done = true;
}

void TcpService::reap_finished() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void TcpService::join() {
    // Returns only once accept_loop ends, which needs the stop to have fired or the wait to have
    // failed.
    if (acceptor_.joinable()) acceptor_.join();
    // Wake connections blocked in a send to a peer that does not read.
    for (auto& connection : connections_) {
        std::lock_guard lock(connection->mutex);
        if (connection->fd >= 0) kvt_sock_shutdown(connection->fd, 2);
    }
    for (auto& connection : connections_) {
        if (connection->thread.joinable()) connection->thread.join();
    }
    connections_.clear();
    for (const Listener& listener : listeners_) kvt_sock_close(listener.fd);
    listeners_.clear();
}

}  // namespace kvt::devsim
