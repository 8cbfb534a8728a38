// Socket system calls made directly, without the C library's symbols.
//
// libws2_32 exports functions named socket, bind, connect, send, recv, ... .
// When it is in the global symbol scope (linked, or loaded globally), every
// call through the C library's names from other objects, and from interceptors
// such as the sanitizers', can land in those exports instead. The calls below
// go to the kernel directly, so this library never reaches them by name.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>

namespace kvt::raw {

// Each returns the call's result, or -errno on failure.
long socket(int domain, int type, int protocol);
long bind(int fd, const sockaddr* address, socklen_t length);
long connect(int fd, const sockaddr* address, socklen_t length);
long shutdown(int fd, int how);
long setsockopt(int fd, int level, int name, const void* value, socklen_t length);
long getsockname(int fd, sockaddr* address, socklen_t* length);
long getpeername(int fd, sockaddr* address, socklen_t* length);
long sendmsg(int fd, const msghdr* message, int flags);
long recvmsg(int fd, msghdr* message, int flags);

// Repeats `call` while it fails with EINTR.
template <typename Call>
long retry_interrupted(Call call) {
    for (;;) {
        const long result = call();
        if (result != -EINTR) return result;
    }
}

}  // namespace kvt::raw
