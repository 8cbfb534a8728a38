/*
 * An HTTP CONNECT proxy on a loopback port for the tunnel tests. The constructor binds a free port
 * and starts an accept thread, and each client gets a thread that reads its request header, checks
 * the target and any required Proxy-Authorization, connects to the target and relays bytes both
 * ways until each side ends. Every accepted and connected socket goes into open_ under mutex_, so
 * the destructor can shut them down to wake blocked threads, join them, and only then close the
 * descriptors. targets() returns each requested host:port in arrival order.
 */
#include "connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace netvan::test {

namespace {

// send may take fewer bytes than asked, so it loops until all are gone. MSG_NOSIGNAL turns a send
// to a closed peer into an error instead of SIGPIPE.
bool sendAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t put = ::send(fd, data, length, MSG_NOSIGNAL);
        if (put <= 0) return false;
        data += put;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

// Copies one direction until its end, then passes the end on.
void copy(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        // A zero read (the peer finished) or an error ends the loop, and the shutdown after it
        // passes end-of-stream to the other side while the other direction keeps running.
        if (got <= 0 || !sendAll(to, buffer, static_cast<std::size_t>(got))) break;
    }
    ::shutdown(to, SHUT_WR);
}

}  // namespace

ConnectProxy::ConnectProxy(std::string authorization) : authorization_(std::move(authorization)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // If bind, listen or getsockname fails, port_ keeps its initial value and no accept thread
    // starts.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
    // The flag and the listener shutdown end acceptLoop. Shutting down the open sockets unblocks
    // recv in every serve thread, and the descriptors are closed only after all joins, so no
    // thread can use a number the system has already reused.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& thread : threads_) thread.join();
    std::lock_guard lock(mutex_);
    for (const int fd : open_) ::close(fd);
    ::close(listener_);
}

std::vector<std::string> ConnectProxy::targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
}

void ConnectProxy::acceptLoop() {
    while (!stopping_) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // accept fails once the listener is shut down, which ends the loop even if it is blocked.
        if (client < 0) return;
        std::lock_guard lock(mutex_);
        open_.push_back(client);
        threads_.emplace_back([this, client] { serve(client); });
    }
}

void ConnectProxy::serve(int client) {
    std::string header;
    char c = 0;
    // Reading one byte at a time consumes nothing past the blank line that ends the header, so
    // tunnel data is left for copy. The 8192-byte cap bounds a header that never ends.
    while (header.find("\r\n\r\n") == std::string::npos && header.size() < 8192 && ::recv(client, &c, 1, 0) == 1)
        header += c;
    unsigned a = 0, b = 0, d = 0, e = 0, port = 0;
    const bool parsed = std::sscanf(header.c_str(), "CONNECT %u.%u.%u.%u:%u HTTP/1.1", &a, &b, &d, &e, &port) == 5;
    const bool allowed =
        authorization_.empty() || header.find("Proxy-Authorization: " + authorization_ + "\r\n") != std::string::npos;
    if (!parsed || !allowed) {
        ++refused_;
        // 400 for a request that does not parse, 407 for a missing or wrong authorization.
        const char* answer = allowed ? "HTTP/1.1 400 Bad Request\r\n\r\n" : "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n";
        sendAll(client, answer, std::strlen(answer));
        ::shutdown(client, SHUT_RDWR);
        return;
    }
    const int device = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(a << 24 | b << 16 | d << 8 | e);
    {
        std::lock_guard lock(mutex_);
        open_.push_back(device);
        targets_.push_back(header.substr(8, header.find(' ', 8) - 8));
    }
    if (::connect(device, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const char* answer = "HTTP/1.1 502 Bad Gateway\r\n\r\n";
        sendAll(client, answer, std::strlen(answer));
        ::shutdown(client, SHUT_RDWR);
        return;
    }
    const char* answer = "HTTP/1.1 200 Connection established\r\n\r\n";
    sendAll(client, answer, std::strlen(answer));
    // The device-to-client direction runs on its own thread and the client-to-device direction on
    // this one. The join waits for both ends before serve returns.
    std::thread back([client, device] { copy(device, client); });
    copy(client, device);
    back.join();
}

}  // namespace netvan::test
