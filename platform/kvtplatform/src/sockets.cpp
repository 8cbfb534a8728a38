// Socket creation, addressing and transfers over IPv4: the wrappers of
// posix_net.h. Every failure is returned as -errno; EINTR is retried here.
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "kvt/posix_net.h"
#include "raw_socket_calls.h"

namespace {

sockaddr_in ipv4_address(uint32_t address_net, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = static_cast<in_port_t>(__builtin_bswap16(port));
    address.sin_addr.s_addr = address_net;
    return address;
}

void split_address(const sockaddr_in& address, uint32_t* address_net, uint16_t* port) {
    if (address_net != nullptr) *address_net = address.sin_addr.s_addr;
    if (port != nullptr) *port = __builtin_bswap16(address.sin_port);
}

int message_flags(int flags) {
    int native = 0;
    if (flags & KVT_MSG_PEEK) native |= MSG_PEEK;
    if (flags & KVT_MSG_OOB) native |= MSG_OOB;
    if (flags & KVT_MSG_DONTWAIT) native |= MSG_DONTWAIT;
    if (flags & KVT_MSG_WAITALL) native |= MSG_WAITALL;
    if (flags & KVT_MSG_DONTROUTE) native |= MSG_DONTROUTE;
    return native;
}

// kvt_buffer and iovec have the same layout; the vector calls rely on it.
static_assert(sizeof(kvt_buffer) == sizeof(iovec) &&
              offsetof(kvt_buffer, data) == offsetof(iovec, iov_base) &&
              offsetof(kvt_buffer, length) == offsetof(iovec, iov_len));

iovec* as_iovec(const kvt_buffer* buffers) {
    return reinterpret_cast<iovec*>(const_cast<kvt_buffer*>(buffers));
}

using SteadyClock = std::chrono::steady_clock;

// The end of a blocking call's time-out (the socket's SO_RCVTIMEO or
// SO_SNDTIMEO, counted from the call's start); none when the socket has no
// time-out or does not block.
struct CallDeadline {
    bool limited = false;
    SteadyClock::time_point end;

    CallDeadline(int fd, int option, SteadyClock::time_point start) {
        timeval limit{};
        socklen_t length = sizeof limit;
        if (getsockopt(fd, SOL_SOCKET, option, &limit, &length) != 0) return;
        if (limit.tv_sec == 0 && limit.tv_usec == 0) return;
        limited = true;
        end = start + std::chrono::seconds(limit.tv_sec) + std::chrono::microseconds(limit.tv_usec);
    }
    // For poll: -1 without limit, else the milliseconds left (0 when past).
    int poll_ms() const {
        if (!limited) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - SteadyClock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }
};

// Waits until `fd` is ready for `events` within the deadline: 0, -EAGAIN when
// the time ran out (what the blocking call reports then), or -errno.
int wait_ready(int fd, short events, const CallDeadline& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, deadline.poll_ms());
        if (ready > 0) return 0;
        if (ready == 0) return -EAGAIN;
        if (errno != EINTR) return -errno;
    }
}

bool is_blocking(int fd) {
    const int status = fcntl(fd, F_GETFL);
    return status >= 0 && (status & O_NONBLOCK) == 0;
}

// A blocking send or receive cut short by a signal goes on for the time that
// remains of its time-out, not for a whole new one: it waits for readiness
// within the deadline and tries again without blocking.
template <typename Call>
long transfer_within_timeout(int fd, int option, short events, int flags, Call call) {
    const SteadyClock::time_point start = SteadyClock::now();
    long result = call(flags);
    if (result != -EINTR) return result;
    if ((flags & MSG_DONTWAIT) != 0 || !is_blocking(fd)) return kvt::raw::retry_interrupted([&] { return call(flags); });
    const CallDeadline deadline(fd, option, start);
    for (;;) {
        if (const int waited = wait_ready(fd, events, deadline); waited != 0) return waited;
        result = call(flags | MSG_DONTWAIT);
        if (result != -EINTR && result != -EAGAIN) return result;
    }
}

// A connect cut short by a signal goes on in the background: wait for it
// within the socket's send time-out (which bounds a blocking connect) and
// collect its outcome instead of starting it again.
int finish_interrupted_connect(int fd, SteadyClock::time_point start) {
    const CallDeadline deadline(fd, SO_SNDTIMEO, start);
    const int waited = wait_ready(fd, POLLOUT, deadline);
    if (waited == -EAGAIN) return -ETIMEDOUT;
    if (waited != 0) return waited;
    const int pending = kvt_sock_take_error(fd);
    return pending > 0 ? -pending : pending;
}

int address_of(int fd, bool peer, uint32_t* address_net, uint16_t* port) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    sockaddr* generic = reinterpret_cast<sockaddr*>(&address);
    const long result =
        peer ? kvt::raw::getpeername(fd, generic, &length) : kvt::raw::getsockname(fd, generic, &length);
    if (result < 0) return static_cast<int>(result);
    if (address.sin_family != AF_INET) return -EAFNOSUPPORT;
    split_address(address, address_net, port);
    return 0;
}

}  // namespace

extern "C" int kvt_sock_open(int type) {
    int native = 0;
    if (type == KVT_SOCK_STREAM) {
        native = SOCK_STREAM;
    } else if (type == KVT_SOCK_DGRAM) {
        native = SOCK_DGRAM;
    } else {
        return -EINVAL;
    }
    return static_cast<int>(kvt::raw::socket(AF_INET, native | SOCK_CLOEXEC, 0));
}

extern "C" int kvt_sock_close(int fd) {
    if (fd < 0) return -EBADF;
    // On Linux the descriptor is gone even when close reports EINTR: never retry.
    if (close(fd) != 0 && errno != EINTR) return -errno;
    return 0;
}

extern "C" int kvt_sock_shutdown(int fd, int how) {
    static constexpr int kNative[] = {SHUT_RD, SHUT_WR, SHUT_RDWR};
    if (how < 0 || how > 2) return -EINVAL;
    return static_cast<int>(kvt::raw::shutdown(fd, kNative[how]));
}

extern "C" int kvt_sock_bind(int fd, uint32_t address_net, uint16_t port) {
    const sockaddr_in address = ipv4_address(address_net, port);
    return static_cast<int>(kvt::raw::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

extern "C" int kvt_sock_listen(int fd, int backlog) {
    return listen(fd, backlog) == 0 ? 0 : -errno;
}

extern "C" int kvt_sock_accept(int fd, uint32_t* peer_net, uint16_t* peer_port) {
    for (;;) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int accepted = accept4(fd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (accepted >= 0) {
            split_address(address, peer_net, peer_port);
            return accepted;
        }
        if (errno != EINTR) return -errno;
    }
}

extern "C" int kvt_sock_connect(int fd, uint32_t address_net, uint16_t port) {
    const sockaddr_in address = ipv4_address(address_net, port);
    const SteadyClock::time_point start = SteadyClock::now();
    const long result = kvt::raw::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (result == -EINTR) return finish_interrupted_connect(fd, start);
    return static_cast<int>(result);
}

extern "C" int kvt_sock_disconnect(int fd) {
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    return static_cast<int>(
        kvt::raw::retry_interrupted([&] { return kvt::raw::connect(fd, &unspecified, sizeof unspecified); }));
}

extern "C" int kvt_sock_local(int fd, uint32_t* address_net, uint16_t* port) {
    return address_of(fd, false, address_net, port);
}

extern "C" int kvt_sock_peer(int fd, uint32_t* address_net, uint16_t* port) {
    return address_of(fd, true, address_net, port);
}

extern "C" long kvt_sock_sendv(int fd, const kvt_buffer* buffers, size_t count, int flags,
                               uint32_t address_net, uint16_t port) {
    if (buffers == nullptr && count > 0) return -EFAULT;
    sockaddr_in address = ipv4_address(address_net, port);
    msghdr message{};
    if (port != 0) {
        message.msg_name = &address;
        message.msg_namelen = sizeof address;
    }
    message.msg_iov = as_iovec(buffers);
    message.msg_iovlen = count;
    const int native = message_flags(flags) | MSG_NOSIGNAL;
    return transfer_within_timeout(fd, SO_SNDTIMEO, POLLOUT, native,
                                   [&](int with) { return kvt::raw::sendmsg(fd, &message, with); });
}

extern "C" long kvt_sock_recvv(int fd, const kvt_buffer* buffers, size_t count, int flags, uint32_t* from_net,
                               uint16_t* from_port, int* truncated) {
    if (buffers == nullptr && count > 0) return -EFAULT;
    sockaddr_in address{};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = as_iovec(buffers);
    message.msg_iovlen = count;
    const int native = message_flags(flags);
    const long result = transfer_within_timeout(fd, SO_RCVTIMEO, POLLIN, native, [&](int with) {
        message.msg_namelen = sizeof address;
        return kvt::raw::recvmsg(fd, &message, with);
    });
    if (result < 0) return result;
    if (message.msg_namelen >= sizeof address && address.sin_family == AF_INET) {
        split_address(address, from_net, from_port);
    } else {
        split_address(sockaddr_in{}, from_net, from_port);  // a stream has no sender per read
    }
    if (truncated != nullptr) *truncated = (message.msg_flags & MSG_TRUNC) != 0 ? 1 : 0;
    return result;
}

extern "C" long kvt_sock_send(int fd, const void* data, size_t length) {
    const kvt_buffer buffer{const_cast<void*>(data), length};
    return kvt_sock_sendv(fd, &buffer, 1, 0, 0, 0);
}

extern "C" long kvt_sock_recv(int fd, void* data, size_t length) {
    const kvt_buffer buffer{data, length};
    return kvt_sock_recvv(fd, &buffer, 1, 0, nullptr, nullptr, nullptr);
}

extern "C" long kvt_sock_sendto(int fd, const void* data, size_t length, uint32_t address_net,
                                uint16_t port) {
    if (port == 0) return -EINVAL;  // port 0 would mean "the connected peer" to kvt_sock_sendv
    const kvt_buffer buffer{const_cast<void*>(data), length};
    return kvt_sock_sendv(fd, &buffer, 1, 0, address_net, port);
}

extern "C" long kvt_sock_recvfrom(int fd, void* data, size_t length, uint32_t* from_net,
                                  uint16_t* from_port) {
    const kvt_buffer buffer{data, length};
    return kvt_sock_recvv(fd, &buffer, 1, 0, from_net, from_port, nullptr);
}
