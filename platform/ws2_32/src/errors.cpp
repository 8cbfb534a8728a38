/*
 * Keeps one last-error number per thread and converts POSIX errno values to the platform's socket
 * error numbers through a fixed lookup table. A failing call translates its errno with
 * error_from_errno and records the result, usually through fail, which also returns SOCKET_ERROR.
 */
#include "errors.h"

#include <cerrno>

namespace kvt::ws2 {
namespace {

thread_local int thread_last_error = 0;

struct ErrorPair {
    int posix;
    int platform;
};

// Several POSIX errors share one platform number; for example, EPIPE reports as a reset connection
// and ENOMEM as no buffers. The first matching row wins.
constexpr ErrorPair kErrors[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {ENOTSOCK, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {EHOSTDOWN, WSAEHOSTUNREACH},
};

}  // namespace

int error_from_errno(int error, bool nonblocking) {
    // Tested before the table because EAGAIN and EWOULDBLOCK may be the same value, and the result
    // depends on the socket's mode, not on which of the two was given.
    if (error == EAGAIN || error == EWOULDBLOCK) return nonblocking ? WSAEWOULDBLOCK : WSAETIMEDOUT;
    for (const ErrorPair& pair : kErrors) {
        if (pair.posix == error) return pair.platform;
    }
    // Any errno that has no row in the table comes back as WSAEINVAL.
    return WSAEINVAL;
}

void set_last_error(int code) {
    thread_last_error = code;
}

int last_error() {
    return thread_last_error;
}

int fail(int code) {
    thread_last_error = code;
    return SOCKET_ERROR;
}

}  // namespace kvt::ws2
