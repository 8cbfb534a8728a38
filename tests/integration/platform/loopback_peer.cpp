#include "loopback_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kvt/posix_net.h"

namespace peer {

uint32_t loopback() {
    // Copying the bytes in this order gives network order on any host byte order.
    const uint8_t bytes[4] = {127, 0, 0, 1};
    uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

Listener::Listener() {
    fd_ = kvt_sock_open(KVT_SOCK_STREAM);
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(kvt_sock_bind(fd_, loopback(), 0), 0);
    EXPECT_EQ(kvt_sock_listen(fd_, 16), 0);
    // Binding to port 0 lets the system pick; the chosen port is read back here.
    EXPECT_EQ(kvt_sock_local(fd_, nullptr, &port_), 0);
}

Listener::~Listener() {
    kvt_sock_close(fd_);
}

int Listener::accept() {
    if (kvt_wait_readable(&fd_, 1, kWaitMs) != 0) return -1;
    return kvt_sock_accept(fd_, nullptr, nullptr);
}

uint16_t closed_port() {
    Listener gone;
    return gone.port();  // closed when `gone` goes: nothing listens there any more
}

std::string read_exactly(int fd, size_t length) {
    std::string data;
    while (data.size() < length) {
        if (kvt_wait_readable(&fd, 1, kWaitMs) != 0) break;
        char buffer[4096];
        // Asks for no more than is still missing, so bytes past `length` stay queued for the next
        // read.
        const long got = kvt_sock_recv(fd, buffer, std::min(sizeof buffer, length - data.size()));
        if (got <= 0) break;
        data.append(buffer, static_cast<size_t>(got));
    }
    return data;
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const long sent = kvt_sock_send(fd, data.data(), data.size());
        // A failed or zero-length send ends the loop, since retrying would not progress.
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

void close(int fd) {
    kvt_sock_close(fd);
}

uint16_t send_datagram(uint16_t port, std::string_view data) {
    const int fd = kvt_sock_open(KVT_SOCK_DGRAM);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(kvt_sock_sendto(fd, data.data(), data.size(), loopback(), port),
              static_cast<long>(data.size()));
    uint16_t sender = 0;
    // sendto bound the socket implicitly, so this is the port the receiver sees as the source.
    kvt_sock_local(fd, nullptr, &sender);
    kvt_sock_close(fd);
    return sender;
}

}  // namespace peer
