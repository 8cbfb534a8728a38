// The exported names. Each export is an internal function whose symbol name is
// set with an assembler label ("socket", "recv", ...): the C library's
// functions of the same names are never declared here, and nothing in this
// library calls an exported name. Every export catches what the internals
// throw and reports it as the platform's error.
#include "errors.h"
#include "functions.h"

// Expands once per entry of KVT_WS2_FUNCTIONS into an extern "C" declaration whose symbol is the
// bare function name. The kvt_ws2_export_* definitions below are therefore exported under the
// platform's names.
#define KVT_WS2_DECLARE_EXPORT(name, result, parameters) \
    extern "C" KVT_WS2_API result kvt_ws2_export_##name parameters __asm__(#name);
KVT_WS2_FUNCTIONS(KVT_WS2_DECLARE_EXPORT)
#undef KVT_WS2_DECLARE_EXPORT

namespace {

using namespace kvt::ws2;

// Runs the call and turns any exception into a recorded error plus the given failure value.
// Because everything is caught, nothing escapes this noexcept function into a C caller.
template <typename Result, typename Call>
Result guarded(Result on_failure, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        // Every caught exception is reported as WSAENOBUFS, whatever its type, and the last error
        // is set before the failure value is returned.
        set_last_error(WSAENOBUFS);
        return on_failure;
    }
}

}  // namespace

extern "C" {

int kvt_ws2_export_WSAStartup(WORD version_requested, LPWSADATA data) {
    // WSAStartup reports failure through its return value rather than through SOCKET_ERROR, so an
    // exception yields WSASYSNOTREADY as the result.
    return guarded(WSASYSNOTREADY, [&] { return WSAStartup_impl(version_requested, data); });
}

int kvt_ws2_export_WSACleanup(void) {
    return guarded(SOCKET_ERROR, [&] { return WSACleanup_impl(); });
}

int kvt_ws2_export_WSAGetLastError(void) {
    // Called without guarded, so an exception here is not caught. A failure inside guarded would
    // also overwrite the very number this call reads.
    return WSAGetLastError_impl();
}

SOCKET kvt_ws2_export_socket(int af, int type, int protocol) {
    // Calls that return a socket handle fail with INVALID_SOCKET rather than SOCKET_ERROR.
    return guarded(INVALID_SOCKET, [&] { return socket_impl(af, type, protocol); });
}

int kvt_ws2_export_closesocket(SOCKET s) {
    return guarded(SOCKET_ERROR, [&] { return closesocket_impl(s); });
}

int kvt_ws2_export_shutdown(SOCKET s, int how) {
    return guarded(SOCKET_ERROR, [&] { return shutdown_impl(s, how); });
}

int kvt_ws2_export_bind(SOCKET s, const struct ws_sockaddr* name, int namelen) {
    return guarded(SOCKET_ERROR, [&] { return bind_impl(s, name, namelen); });
}

int kvt_ws2_export_connect(SOCKET s, const struct ws_sockaddr* name, int namelen) {
    return guarded(SOCKET_ERROR, [&] { return connect_impl(s, name, namelen); });
}

int kvt_ws2_export_setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    return guarded(SOCKET_ERROR, [&] { return setsockopt_impl(s, level, optname, optval, optlen); });
}

int kvt_ws2_export_getsockname(SOCKET s, struct ws_sockaddr* name, int* namelen) {
    return guarded(SOCKET_ERROR, [&] { return getsockname_impl(s, name, namelen); });
}

int kvt_ws2_export_getpeername(SOCKET s, struct ws_sockaddr* name, int* namelen) {
    return guarded(SOCKET_ERROR, [&] { return getpeername_impl(s, name, namelen); });
}

int kvt_ws2_export_ioctlsocket(SOCKET s, long cmd, u_long* argp) {
    return guarded(SOCKET_ERROR, [&] { return ioctlsocket_impl(s, cmd, argp); });
}

int kvt_ws2_export_send(SOCKET s, const char* buf, int len, int flags) {
    // The lambda captures by reference, so the arguments are used in place. The wrapped call's
    // value, a byte count or SOCKET_ERROR, passes straight through.
    return guarded(SOCKET_ERROR, [&] { return send_impl(s, buf, len, flags); });
}

int kvt_ws2_export_recv(SOCKET s, char* buf, int len, int flags) {
    return guarded(SOCKET_ERROR, [&] { return recv_impl(s, buf, len, flags); });
}

int kvt_ws2_export_sendto(SOCKET s, const char* buf, int len, int flags, const struct ws_sockaddr* to,
                          int tolen) {
    return guarded(SOCKET_ERROR, [&] { return sendto_impl(s, buf, len, flags, to, tolen); });
}

int kvt_ws2_export_recvfrom(SOCKET s, char* buf, int len, int flags, struct ws_sockaddr* from, int* fromlen) {
    return guarded(SOCKET_ERROR, [&] { return recvfrom_impl(s, buf, len, flags, from, fromlen); });
}

int kvt_ws2_export_WSASend(SOCKET s, LPWSABUF buffers, DWORD count, DWORD* sent, DWORD flags,
                           LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine) {
    return guarded(SOCKET_ERROR,
                   [&] { return WSASend_impl(s, buffers, count, sent, flags, overlapped, routine); });
}

int kvt_ws2_export_WSARecv(SOCKET s, LPWSABUF buffers, DWORD count, DWORD* received, DWORD* flags,
                           LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine) {
    return guarded(SOCKET_ERROR,
                   [&] { return WSARecv_impl(s, buffers, count, received, flags, overlapped, routine); });
}

BOOL kvt_ws2_export_WSAGetOverlappedResult(SOCKET s, LPWSAOVERLAPPED overlapped, DWORD* transferred,
                                           BOOL wait, DWORD* flags) {
    // BOOL calls fail with 0. Writing BOOL{0} makes guarded's Result type BOOL, matching what the
    // lambda returns.
    return guarded(BOOL{0},
                   [&] { return WSAGetOverlappedResult_impl(s, overlapped, transferred, wait, flags); });
}

WSAEVENT kvt_ws2_export_WSACreateEvent(void) {
    return guarded(WSA_INVALID_EVENT, [&] { return WSACreateEvent_impl(); });
}

BOOL kvt_ws2_export_WSACloseEvent(WSAEVENT event) {
    return guarded(BOOL{0}, [&] { return WSACloseEvent_impl(event); });
}

BOOL kvt_ws2_export_WSAResetEvent(WSAEVENT event) {
    return guarded(BOOL{0}, [&] { return WSAResetEvent_impl(event); });
}

int kvt_ws2_export_WSAEventSelect(SOCKET s, WSAEVENT event, long network_events) {
    return guarded(SOCKET_ERROR, [&] { return WSAEventSelect_impl(s, event, network_events); });
}

int kvt_ws2_export_WSAIoctl(SOCKET s, DWORD code, void* in, DWORD in_size, void* out, DWORD out_size,
                            DWORD* returned, LPWSAOVERLAPPED overlapped,
                            LPWSAOVERLAPPED_COMPLETION_ROUTINE routine) {
    return guarded(SOCKET_ERROR, [&] {
        return WSAIoctl_impl(s, code, in, in_size, out, out_size, returned, overlapped, routine);
    });
}

u_short kvt_ws2_export_htons(u_short value) {
    // The byte-order conversions are not wrapped; they only call the byte-swap helpers.
    return htons_impl(value);
}

u_short kvt_ws2_export_ntohs(u_short value) {
    return ntohs_impl(value);
}

u_long kvt_ws2_export_ntohl(u_long value) {
    return ntohl_impl(value);
}

u_long kvt_ws2_export_inet_addr(const char* text) {
    // An exception makes inet_addr return INADDR_NONE, the same value it gives for text that is
    // not an address.
    return guarded(u_long{WS_INADDR_NONE}, [&] { return inet_addr_impl(text); });
}

char* kvt_ws2_export_inet_ntoa(struct ws_in_addr address) {
    // Pointer-returning calls fail with a null pointer. The cast gives guarded's Result the
    // pointer type that the lambda returns.
    return guarded(static_cast<char*>(nullptr), [&] { return inet_ntoa_impl(address); });
}

struct ws_hostent* kvt_ws2_export_gethostbyname(const char* name) {
    return guarded(static_cast<ws_hostent*>(nullptr), [&] { return gethostbyname_impl(name); });
}

int kvt_ws2_export_gethostname(char* name, int namelen) {
    // gethostname fails with SOCKET_ERROR like the socket calls, not with a null pointer like the
    // other name functions.
    return guarded(SOCKET_ERROR, [&] { return gethostname_impl(name, namelen); });
}

struct ws_servent* kvt_ws2_export_getservbyname(const char* name, const char* proto) {
    return guarded(static_cast<ws_servent*>(nullptr), [&] { return getservbyname_impl(name, proto); });
}

}  // extern "C"
