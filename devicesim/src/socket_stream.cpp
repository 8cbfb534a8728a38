/*
 * Wraps a connected socket as a ByteStream. Reads block until data arrives or the shared stop
 * fires, and return -ECANCELED on the stop; writes loop until everything is sent.
 */
#include "socket_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kvt/posix_net.h"

namespace kvt::devsim {

long SocketStream::read_some(std::span<uint8_t> buffer) {
    // Only a small read with nothing buffered refills: a 1-byte read pulls in up to 4096 bytes,
    // and the next small reads are copied from ahead_ with no socket call.
    if (ahead_at_ == ahead_end_ && buffer.size() < kReadAhead) {
        const long got = receive(ahead_);
        // 0 (peer closed) and errors pass straight to the caller, leaving the read-ahead empty.
        if (got <= 0) return got;
        ahead_at_ = 0;
        ahead_end_ = static_cast<size_t>(got);
    }
    if (ahead_at_ < ahead_end_) {
        const size_t taken = std::min(buffer.size(), ahead_end_ - ahead_at_);
        std::memcpy(buffer.data(), ahead_.data() + ahead_at_, taken);
        ahead_at_ += taken;
        return static_cast<long>(taken);
    }
    return receive(buffer);
}

long SocketStream::receive(std::span<uint8_t> buffer) {
    if (stop_.triggered()) return -ECANCELED;
    // The rest of a request is mostly here already: take it without a wait.
    const kvt_buffer piece{buffer.data(), buffer.size()};
    const long now = kvt_sock_recvv(fd_, &piece, 1, KVT_MSG_DONTWAIT, nullptr, nullptr, nullptr);
    if (now != -EAGAIN && now != -EWOULDBLOCK) return now;
    const int fds[2] = {fd_, stop_.fd()};
    const int ready = kvt_wait_readable(fds, 2, KVT_INFINITE);
    if (ready < 0) return ready;
    if (stop_.triggered()) return -ECANCELED;
    return kvt_sock_recv(fd_, buffer.data(), buffer.size());
}

bool SocketStream::write_all(std::span<const uint8_t> data) {
    while (!data.empty()) {
        const long sent = kvt_sock_send(fd_, data.data(), data.size());
        if (sent <= 0) return false;
        data = data.subspan(static_cast<size_t>(sent));
    }
    return true;
}

void SocketStream::close() {
    // Shutdown, not close: the descriptor still belongs to TcpService, and shutting both
    // directions down wakes any blocked read or send.
    kvt_sock_shutdown(fd_, 2);
}

}  // namespace kvt::devsim
