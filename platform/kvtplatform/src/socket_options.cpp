// Socket options by meaning, time-outs, pending bytes and pending errors.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

#include "kvt/posix_net.h"
#include "raw_socket_calls.h"

namespace {

// Any nonzero `on` becomes 1. Failures come back as the raw call's negative result.
int set_flag(int fd, int level, int name, int on) {
    const int value = on ? 1 : 0;
    return static_cast<int>(kvt::raw::setsockopt(fd, level, name, &value, sizeof value));
}

}  // namespace

extern "C" int kvt_sock_set_reuse(int fd, int on) {
    return set_flag(fd, SOL_SOCKET, SO_REUSEADDR, on);
}

extern "C" int kvt_sock_set_broadcast(int fd, int on) {
    return set_flag(fd, SOL_SOCKET, SO_BROADCAST, on);
}

extern "C" int kvt_sock_set_nodelay(int fd, int on) {
    return set_flag(fd, IPPROTO_TCP, TCP_NODELAY, on);
}

extern "C" int kvt_sock_set_nonblocking(int fd, int on) {
    // Reads the flags first and skips F_SETFL when the O_NONBLOCK bit already matches.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return -errno;
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && fcntl(fd, F_SETFL, wanted) != 0) return -errno;
    return 0;
}

extern "C" int kvt_sock_set_buffers(int fd, int send_bytes, int receive_bytes) {
    // Zero leaves that buffer as it is, so (0, 65536) sets only the receive size. A failed send
    // setting stops before the receive one.
    if (send_bytes < 0 || receive_bytes < 0) return -EINVAL;
    if (send_bytes > 0) {
        const long result = kvt::raw::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_bytes, sizeof send_bytes);
        if (result < 0) return static_cast<int>(result);
    }
    if (receive_bytes > 0) {
        const long result =
            kvt::raw::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_bytes, sizeof receive_bytes);
        if (result < 0) return static_cast<int>(result);
    }
    return 0;
}

extern "C" int kvt_sock_set_timeout(int fd, int receive, uint32_t milliseconds) {
    timeval limit{};
    // The milliseconds split into seconds and microseconds: 2500 gives 2 s and 500000 us. Zero
    // gives an all-zero limit, meaning no time-out.
    limit.tv_sec = static_cast<time_t>(milliseconds / 1000u);
    limit.tv_usec = static_cast<suseconds_t>((milliseconds % 1000u) * 1000u);
    return static_cast<int>(
        kvt::raw::setsockopt(fd, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &limit, sizeof limit));
}

extern "C" long kvt_sock_pending(int fd) {
    int bytes = 0;
    // Bytes waiting to be read, or -errno.
    if (ioctl(fd, FIONREAD, &bytes) != 0) return -errno;
    return bytes;
}

extern "C" int kvt_sock_take_error(int fd) {
    int pending = 0;
    socklen_t length = sizeof pending;
    // Reading SO_ERROR clears it. A pending error comes back positive, unlike the -errno returned
    // when getsockopt itself fails.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) return -errno;
    return pending;
}
