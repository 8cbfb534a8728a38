/*
 * Wraps each socket system call in syscall with its SYS_ number, so the request reaches the kernel
 * without calling the C library function of the same name. Every wrapper passes its arguments
 * through unchanged and then returns through result_of.
 */
#include "raw_socket_calls.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace kvt::raw {
namespace {

// syscall returns -1 and sets errno on failure, so a refused connect yields -ECONNREFUSED.
// Non-negative results, such as descriptors and byte counts, pass through unchanged.
long result_of(long value) {
    return value < 0 ? -errno : value;
}

}  // namespace

long socket(int domain, int type, int protocol) {
    return result_of(::syscall(SYS_socket, domain, type, protocol));
}

long bind(int fd, const sockaddr* address, socklen_t length) {
    return result_of(::syscall(SYS_bind, fd, address, length));
}

long connect(int fd, const sockaddr* address, socklen_t length) {
    return result_of(::syscall(SYS_connect, fd, address, length));
}

long shutdown(int fd, int how) {
    return result_of(::syscall(SYS_shutdown, fd, how));
}

long setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    return result_of(::syscall(SYS_setsockopt, fd, level, name, value, length));
}

long getsockname(int fd, sockaddr* address, socklen_t* length) {
    return result_of(::syscall(SYS_getsockname, fd, address, length));
}

long getpeername(int fd, sockaddr* address, socklen_t* length) {
    return result_of(::syscall(SYS_getpeername, fd, address, length));
}

long sendmsg(int fd, const msghdr* message, int flags) {
    return result_of(::syscall(SYS_sendmsg, fd, message, flags));
}

long recvmsg(int fd, msghdr* message, int flags) {
    return result_of(::syscall(SYS_recvmsg, fd, message, flags));
}

}  // namespace kvt::raw
