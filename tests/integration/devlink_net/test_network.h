// Helpers of the device link's network tests: plain UDP and TCP sockets of the
// test itself (libkvtplatform), and the guard that keeps every test that sends
// datagrams or changes interfaces inside the private network namespace.
#pragma once

#include <gtest/gtest.h>
#include <kvt/posix_net.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kvt/test/network_namespace.h"

namespace kltcp::test {

// True inside scripts/isolated.sh (private network namespace).
using kvt::test::inPrivateNetwork;

#define KVT_REQUIRE_ISOLATED()                                      \
    do {                                                            \
        if (!::kvt::test::inPrivateNetwork()) {                     \
            GTEST_SKIP() << "runs only inside scripts/isolated.sh"; \
        }                                                           \
    } while (false)

// Network order from the four parts of a dotted address.
inline std::uint32_t addressNet(unsigned a, unsigned b, unsigned c, unsigned d) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                    static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    std::uint32_t net = 0;
    std::memcpy(&net, bytes, sizeof net);
    return net;
}

struct Datagram {
    std::string data;
    std::uint32_t fromNet;
    std::uint16_t fromPort;
};

// A plain UDP socket of the test, bound to 0.0.0.0 on a port of its own.
class TestUdpSocket {
  public:
    TestUdpSocket() : fd_(kvt_sock_open(KVT_SOCK_DGRAM)) {
        if (fd_ >= 0 && kvt_sock_bind(fd_, 0, 0) == 0) kvt_sock_local(fd_, nullptr, &port_);
    }
    ~TestUdpSocket() {
        if (fd_ >= 0) kvt_sock_close(fd_);
    }
    TestUdpSocket(const TestUdpSocket&) = delete;
    TestUdpSocket& operator=(const TestUdpSocket&) = delete;

    std::uint16_t port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }

    // The next datagram within `milliseconds`, or nothing.
    std::optional<Datagram> receive(std::uint32_t milliseconds) {
        if (kvt_wait_readable(&fd_, 1, milliseconds) != 0) return std::nullopt;
        char buffer[2048];
        Datagram datagram{};
        const long length =
            kvt_sock_recvfrom(fd_, buffer, sizeof buffer, &datagram.fromNet, &datagram.fromPort);
        if (length < 0) return std::nullopt;
        datagram.data.assign(buffer, static_cast<std::size_t>(length));
        return datagram;
    }
    bool sendTo(std::uint32_t toNet, std::uint16_t toPort, const std::string& data) {
        return kvt_sock_sendto(fd_, data.data(), data.size(), toNet, toPort) ==
               static_cast<long>(data.size());
    }

  private:
    int fd_;
    std::uint16_t port_ = 0;
};

// A TCP listener of the test on 127.0.0.1 and the peers it accepted.
class TestListener {
  public:
    TestListener() : fd_(kvt_sock_open(KVT_SOCK_STREAM)) {
        if (fd_ >= 0 && kvt_sock_bind(fd_, addressNet(127, 0, 0, 1), 0) == 0 &&
            kvt_sock_listen(fd_, 8) == 0) {
            kvt_sock_local(fd_, nullptr, &port_);
        }
    }
    ~TestListener() {
        for (int peer : peers_) kvt_sock_close(peer);
        if (fd_ >= 0) kvt_sock_close(fd_);
    }
    TestListener(const TestListener&) = delete;
    TestListener& operator=(const TestListener&) = delete;

    std::uint16_t port() const { return port_; }
    // The next connection within `milliseconds`; -1 when none came.
    int accept(std::uint32_t milliseconds) {
        if (kvt_wait_readable(&fd_, 1, milliseconds) != 0) return -1;
        const int peer = kvt_sock_accept(fd_, nullptr, nullptr);
        if (peer >= 0) peers_.push_back(peer);
        return peer;
    }

  private:
    int fd_;
    std::uint16_t port_ = 0;
    std::vector<int> peers_;
};

// True when the peer `fd` sees the end of the connection within `milliseconds`.
inline bool seesConnectionEnd(int fd, std::uint32_t milliseconds) {
    if (kvt_wait_readable(&fd, 1, milliseconds) != 0) return false;
    char byte = 0;
    return kvt_sock_recv(fd, &byte, 1) <= 0;
}

// Polls `condition` every 20 ms until it holds or `limit` has passed.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kltcp::test
