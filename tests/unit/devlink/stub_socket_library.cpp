// A stand-in for the platform socket library that records what is called.
// Built twice: complete, and without the functions named by STUB_OMIT_*.
#include <kvt/winsock.h>

#include <map>
#include <type_traits>
#include <mutex>
#include <string>

// C linkage and default visibility export each function under its plain name, so lookups by name
// find it.
#define STUB_API extern "C" __attribute__((visibility("default")))

namespace {

// This state is shared by every entry point in the loaded library; the mutex guards the call map.
std::mutex mutex;
std::map<std::string, int> calls;
// Written into WSADATA by a successful WSAStartup, so a test can grant a version other than the
// one requested.
WORD grantedVersion = 0x0202;
int startupResult = 0;
int lastError = 0;

void record(const char* name) {
    std::lock_guard lock(mutex);
    ++calls[name];
}

}  // namespace

// Tests call this before each binding is built, clearing the counts and setting the next
// start-up's version and result.
STUB_API void stub_reset(WORD version, int startup) {
    std::lock_guard lock(mutex);
    calls.clear();
    grantedVersion = version;
    startupResult = startup;
    lastError = 0;
}
STUB_API void stub_set_last_error(int error) { lastError = error; }
// operator[] adds a zero entry for an unseen name, so asking about a function never called returns
// 0.
STUB_API int stub_calls(const char* name) {
    std::lock_guard lock(mutex);
    return calls[name];
}

// The version is written only on success; otherwise data is left untouched and the chosen result
// is returned.
STUB_API int WSAStartup(WORD, LPWSADATA data) {
    record("WSAStartup");
    if (startupResult == 0) data->wVersion = grantedVersion;
    return startupResult;
}
STUB_API int WSACleanup() {
    record("WSACleanup");
    return 0;
}
// Returns whatever stub_set_last_error set last, so a test can feed lastErrorCode chosen errors.
STUB_API int WSAGetLastError() {
    record("WSAGetLastError");
    return lastError;
}

// Every other function only records that it was called.
#define STUB_FUNCTION(name, ret, params) \
    STUB_API ret name params {           \
        record(#name);                   \
        return std::type_identity_t<ret>{};  \
    }
// Expands to nothing, so the function is never defined or exported and a lookup for it finds
// nothing.
#define STUB_SKIP(name, ret, params)

// The X-macro lists each function with its return type and parameters. std::type_identity_t makes
// types such as "struct ws_hostent*" usable with {}, returning 0 or null. Entries passed to SKIP
// are the ones the partial build omits.
#define STUB_FUNCTIONS(X, SKIP)                                                                      \
    X(socket, SOCKET, (int, int, int))                                                               \
    X(closesocket, int, (SOCKET))                                                                    \
    X(shutdown, int, (SOCKET, int))                                                                  \
    X(bind, int, (SOCKET, const struct ws_sockaddr*, int))                                           \
    X(connect, int, (SOCKET, const struct ws_sockaddr*, int))                                        \
    X(setsockopt, int, (SOCKET, int, int, const char*, int))                                         \
    X(getsockname, int, (SOCKET, struct ws_sockaddr*, int*))                                         \
    X(getpeername, int, (SOCKET, struct ws_sockaddr*, int*))                                         \
    X(ioctlsocket, int, (SOCKET, long, u_long*))                                                     \
    X(send, int, (SOCKET, const char*, int, int))                                                    \
    X(recv, int, (SOCKET, char*, int, int))                                                          \
    X(sendto, int, (SOCKET, const char*, int, int, const struct ws_sockaddr*, int))                  \
    X(recvfrom, int, (SOCKET, char*, int, int, struct ws_sockaddr*, int*))                           \
    X(WSASend, int, (SOCKET, LPWSABUF, DWORD, DWORD*, DWORD, LPWSAOVERLAPPED,                        \
                     LPWSAOVERLAPPED_COMPLETION_ROUTINE))                                            \
    X(WSARecv, int, (SOCKET, LPWSABUF, DWORD, DWORD*, DWORD*, LPWSAOVERLAPPED,                       \
                     LPWSAOVERLAPPED_COMPLETION_ROUTINE))                                            \
    X(WSAGetOverlappedResult, BOOL, (SOCKET, LPWSAOVERLAPPED, DWORD*, BOOL, DWORD*))                 \
    X(WSACreateEvent, WSAEVENT, ())                                                                  \
    X(WSACloseEvent, BOOL, (WSAEVENT))                                                               \
    X(WSAResetEvent, BOOL, (WSAEVENT))                                                               \
    X(WSAEventSelect, int, (SOCKET, WSAEVENT, long))                                                 \
    SKIP(WSAIoctl, int, (SOCKET, DWORD, void*, DWORD, void*, DWORD, DWORD*, LPWSAOVERLAPPED,         \
                         LPWSAOVERLAPPED_COMPLETION_ROUTINE))                                        \
    X(htons, u_short, (u_short))                                                                     \
    X(ntohs, u_short, (u_short))                                                                     \
    X(ntohl, u_long, (u_long))                                                                       \
    X(inet_addr, u_long, (const char*))                                                              \
    X(inet_ntoa, char*, (struct ws_in_addr))                                                         \
    X(gethostbyname, struct ws_hostent*, (const char*))                                              \
    X(gethostname, int, (char*, int))                                                                \
    SKIP(getservbyname, struct ws_servent*, (const char*, const char*))

#ifdef STUB_OMIT_SOME
// With STUB_OMIT_SOME defined, WSAIoctl and getservbyname disappear; otherwise they are generated
// like all the others.
STUB_FUNCTIONS(STUB_FUNCTION, STUB_SKIP)
#else
STUB_FUNCTIONS(STUB_FUNCTION, STUB_FUNCTION)
#endif
