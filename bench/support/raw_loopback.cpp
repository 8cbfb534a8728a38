/*
 * Serves a block per request over one loopback TCP connection: the constructor listens on a
 * system-chosen port, starts serve() on a thread and connects the client, and fetch() sends a
 * request and reads a block back. The destructor shuts the sockets down before joining, so the
 * thread cannot stay blocked.
 */
#include "raw_loopback.h"

#include <kvt/posix_net.h>

#include <cstring>

namespace kvt::bench {
namespace {

const std::uint32_t LoopbackNet = [] {
    const unsigned char bytes[4] = {127, 0, 0, 1};
    std::uint32_t net = 0;
    std::memcpy(&net, bytes, sizeof net);
    return net;
}();

bool sendAll(int fd, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const long sent = kvt_sock_send(fd, data, length);
        if (sent <= 0) return false;
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool receiveAll(int fd, std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const long got = kvt_sock_recv(fd, data, length);
        // A zero return, the peer closing, fails like an error.
        if (got <= 0) return false;
        data += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

RawLoopback::RawLoopback(std::vector<std::uint8_t> block, std::size_t requestBytes)
    : block_(std::move(block)), requestBytes_(requestBytes) {
    listener_ = kvt_sock_open(KVT_SOCK_STREAM);
    std::uint16_t port = 0;
    if (listener_ < 0 || kvt_sock_bind(listener_, LoopbackNet, 0) != 0 ||
        kvt_sock_listen(listener_, 1) != 0 || kvt_sock_local(listener_, nullptr, &port) != 0) {
        return;
    }
    // The listener already listens, so the connect below can proceed while serve() waits in
    // accept.
    server_ = std::thread([this] { serve(); });
    const int client = kvt_sock_open(KVT_SOCK_STREAM);
    if (client >= 0 && kvt_sock_connect(client, LoopbackNet, port) == 0) {
        kvt_sock_set_nodelay(client, 1);
        client_ = client;
    } else if (client >= 0) {
        kvt_sock_close(client);
    }
}

RawLoopback::~RawLoopback() {
    if (client_ >= 0) {
        kvt_sock_shutdown(client_, 2);
        kvt_sock_close(client_);
    }
    if (listener_ >= 0) kvt_sock_shutdown(listener_, 2);  // ends an accept still waiting
    if (server_.joinable()) server_.join();
    if (listener_ >= 0) kvt_sock_close(listener_);
}

void RawLoopback::serve() {
    const int fd = kvt_sock_accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    kvt_sock_set_nodelay(fd, 1);
    std::vector<std::uint8_t> request(requestBytes_);
    // The loop ends when a read or write fails, as after the client's shutdown in the destructor.
    while (receiveAll(fd, request.data(), request.size()) && sendAll(fd, block_.data(), block_.size())) {
    }
    kvt_sock_close(fd);
}

bool RawLoopback::fetch(std::vector<std::uint8_t>& buffer) {
    // serve() ignores the contents; only the request's length matters.
    const std::vector<std::uint8_t> request(requestBytes_, 1);
    return sendAll(client_, request.data(), request.size()) &&
           receiveAll(client_, buffer.data(), buffer.size());
}

}  // namespace kvt::bench
