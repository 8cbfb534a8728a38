// Creating, binding, connecting, configuring and closing sockets.
#include <cerrno>
#include <cstring>

#include "errors.h"
#include "functions.h"
#include "io_engine.h"
#include "operations.h"
#include "sockaddr.h"
#include "socket_access.h"

namespace kvt::ws2 {
namespace {

// Maps a platform type and protocol to the native kind; protocol 0 takes the type's default. Any
// other pair, such as a stream with the UDP protocol, gives 0.
int socket_type_for(int type, int protocol) {
    if (type == WS_SOCK_STREAM && (protocol == 0 || protocol == WS_IPPROTO_TCP)) return KVT_SOCK_STREAM;
    if (type == WS_SOCK_DGRAM && (protocol == 0 || protocol == WS_IPPROTO_UDP)) return KVT_SOCK_DGRAM;
    return 0;
}

// An option value of at least `size` bytes; NULL when it is missing or short.
const char* option_value(const char* value, int length, int size) {
    return value != nullptr && length >= size ? value : nullptr;
}

// Copies four bytes so that an unaligned option buffer can be read; the caller has checked that at
// least four are there.
int read_int(const char* value) {
    int32_t number = 0;
    std::memcpy(&number, value, sizeof number);
    return number;
}

// Applies one SOL_SOCKET option and returns the native result, a negative errno on failure. Every
// option here is four bytes, so the size is checked once before the switch.
int socket_option(SocketRecord& record, int name, const char* value, int length) {
    const char* number = option_value(value, length, 4);
    if (number == nullptr) return -EFAULT;
    switch (name) {
        case WS_SO_REUSEADDR:
            return kvt_sock_set_reuse(record.fd, read_int(number) != 0);
        case WS_SO_BROADCAST:
            return kvt_sock_set_broadcast(record.fd, read_int(number) != 0);
        case WS_SO_SNDBUF:
            return kvt_sock_set_buffers(record.fd, read_int(number), 0);
        case WS_SO_RCVBUF:
            return kvt_sock_set_buffers(record.fd, 0, read_int(number));
        case WS_SO_SNDTIMEO:
        case WS_SO_RCVTIMEO: {
            // Time-outs are read as DWORD milliseconds; the flag passed selects the receive
            // time-out over the send time-out.
            DWORD milliseconds = 0;
            std::memcpy(&milliseconds, number, sizeof milliseconds);
            return kvt_sock_set_timeout(record.fd, name == WS_SO_RCVTIMEO, milliseconds);
        }
        default:
            // Unknown options return ENOPROTOOPT, which the caller maps to a platform number.
            return -ENOPROTOOPT;
    }
}

// Sets the last error and returns INVALID_SOCKET, for socket_impl's failure paths.
SOCKET no_socket(int code) {
    set_last_error(code);
    return INVALID_SOCKET;
}

}  // namespace

SOCKET socket_impl(int af, int type, int protocol) {
    if (!started()) return no_socket(WSANOTINITIALISED);
    if (af != WS_AF_INET) return no_socket(WSAEAFNOSUPPORT);
    const int kind = socket_type_for(type, protocol);
    if (kind == 0) {
        // A known type with the wrong protocol is a protocol error, and an unknown type is a
        // socket-type error. For example, (WS_SOCK_DGRAM, WS_IPPROTO_TCP) gives
        // WSAEPROTONOSUPPORT.
        return no_socket(type == WS_SOCK_STREAM || type == WS_SOCK_DGRAM ? WSAEPROTONOSUPPORT
                                                                         : WSAESOCKTNOSUPPORT);
    }
    const int fd = kvt_sock_open(kind);
    // kvt_sock_open returns a negative errno on failure.
    if (fd < 0) return no_socket(error_from_errno(-fd, false));
    const SOCKET handle = sockets().add(fd, kind);
    // When add fails it has already closed the descriptor, so only the error remains to report.
    return handle != INVALID_SOCKET ? handle : no_socket(WSAENOBUFS);
}

int closesocket_impl(SOCKET s) {
    if (!started()) return fail(WSANOTINITIALISED);
    // Removal makes the handle unknown to new calls at once; calls that already hold the pointer
    // keep the record alive.
    SocketPtr record = sockets().remove(s);
    if (record == nullptr) return fail(WSAENOTSOCK);
    {
        std::lock_guard lock(record->mutex);
        // closed is set under the mutex, so start_overlapped, which checks it under the same
        // mutex, fails instead of queuing a request that nothing would complete.
        record->closed = true;
        complete_all(*record, WSA_OPERATION_ABORTED);
        // Clearing the selection and dropping the record from the engine stops any further event
        // signals.
        record->select_event = nullptr;
        record->select_events = 0;
        IoEngine::instance().forget(*record);
    }
    // Wakes calls blocked on the socket in other threads; the descriptor is
    // closed when the last of them has returned (SocketRecord's destructor).
    kvt_sock_shutdown(record->fd, WS_SD_BOTH);
    return 0;
}

int shutdown_impl(SOCKET s, int how) {
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    // how must lie between receive-only and both.
    if (how < WS_SD_RECEIVE || how > WS_SD_BOTH) return fail(WSAEINVAL);
    const int result = kvt_sock_shutdown(record->fd, how);
    if (result < 0) return fail(error_from_errno(-result, record->nonblocking));
    // Any shutdown that covers sending is recorded, so a later EPIPE maps to WSAESHUTDOWN in
    // transfer_error.
    if (how != WS_SD_RECEIVE) record->send_shut_down = true;
    return 0;
}

int bind_impl(SOCKET s, const struct ws_sockaddr* name, int namelen) {
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    uint32_t address = 0;
    uint16_t port = 0;
    // A bad address fails before the socket is touched; read_sockaddr returns 0 or a platform
    // number.
    if (const int error = read_sockaddr(name, namelen, &address, &port)) return fail(error);
    const int result = kvt_sock_bind(record->fd, address, port);
    if (result < 0) return fail(error_from_errno(-result, record->nonblocking));
    // On the platform a later socket that asks for address reuse may bind to a
    // datagram address in use, whether or not the first socket asked for it;
    // Linux wants both to ask. The bound socket now allows it; a later socket
    // that does not ask still gets "address in use".
    if (!record->is_stream()) kvt_sock_set_reuse(record->fd, 1);
    return 0;
}

int connect_impl(SOCKET s, const struct ws_sockaddr* name, int namelen) {
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    uint32_t address = 0;
    uint16_t port = 0;
    if (const int error = read_sockaddr(name, namelen, &address, &port)) return fail(error);
    const int result = kvt_sock_connect(record->fd, address, port);
    // connected is set only here; transfer_error relies on it to report WSAENOTCONN.
    if (result == 0) {
        record->connected = true;
        return 0;
    }
    // A socket closed by another thread during a blocking connect reports WSAEINTR rather than the
    // native error.
    if (record->closed) return fail(WSAEINTR);
    if (result == -EINPROGRESS) {
        // On a non-blocking socket, EINPROGRESS means the connect is still under way.
        if (record->nonblocking) return fail(WSAEWOULDBLOCK);
        // The send time-out ran out: abandon the attempt so that the socket
        // can connect again, as after any other failed connect.
        kvt_sock_disconnect(record->fd);
        return fail(WSAETIMEDOUT);
    }
    return fail(error_from_errno(-result, record->nonblocking));
}

int setsockopt_impl(SOCKET s, int level, int optname, const char* optval, int optlen) {
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    int result = 0;
    // SOL_SOCKET options go to socket_option, TCP_NODELAY is the only TCP option taken, other TCP
    // options give ENOPROTOOPT, and any other level fails at once with WSAEINVAL.
    if (level == WS_SOL_SOCKET) {
        result = socket_option(*record, optname, optval, optlen);
    } else if (level == WS_IPPROTO_TCP && optname == WS_TCP_NODELAY) {
        const char* number = option_value(optval, optlen, 4);
        result = number == nullptr ? -EFAULT : kvt_sock_set_nodelay(record->fd, read_int(number) != 0);
    } else if (level == WS_IPPROTO_TCP) {
        result = -ENOPROTOOPT;
    } else {
        return fail(WSAEINVAL);
    }
    // A negative native result is mapped from its errno; success always returns 0.
    return result < 0 ? fail(error_from_errno(-result, record->nonblocking)) : 0;
}

namespace {

// Shared body of getsockname and getpeername: peer selects the native query for the remote address
// instead of the local one.
int socket_name(SOCKET s, struct ws_sockaddr* name, int* namelen, bool peer) {
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    if (name == nullptr || namelen == nullptr) return fail(WSAEFAULT);
    uint32_t address = 0;
    uint16_t port = 0;
    const int result =
        peer ? kvt_sock_peer(record->fd, &address, &port) : kvt_sock_local(record->fd, &address, &port);
    if (result < 0) return fail(error_from_errno(-result, record->nonblocking));
    // The native query runs first; a *namelen below the structure's size then still fails with
    // WSAEFAULT.
    if (const int error = write_sockaddr(address, port, name, namelen)) return fail(error);
    return 0;
}

}  // namespace

int getsockname_impl(SOCKET s, struct ws_sockaddr* name, int* namelen) {
    return socket_name(s, name, namelen, false);
}

int getpeername_impl(SOCKET s, struct ws_sockaddr* name, int* namelen) {
    return socket_name(s, name, namelen, true);
}

}  // namespace kvt::ws2
