/* The platform-style socket library (libws2_32.so): types, constants and the 32
 * functions that the device link binds by name. Structures keep the layout of
 * the platform they come from; SOCKET is 32 bits wide, as the device link's
 * connection handles are. Error numbers are the platform's (10060 time-out,
 * 10061 refused, ...), reported per thread by WSAGetLastError.
 *
 * This header declares no socket types of the system (only sys/types.h is
 * included), so it can be included beside the system's socket headers and by
 * code that must not see them.
 *
 * Behaviour on Linux, where it differs from a plain POSIX socket:
 * - Every function except htons, ntohs, ntohl, inet_addr, inet_ntoa,
 *   WSAGetLastError, the event functions and WSAGetOverlappedResult needs a
 *   successful WSAStartup (else WSANOTINITIALISED). Only sockets made by this
 *   library's socket() are accepted (else WSAENOTSOCK).
 * - A blocking call that runs out of its SO_RCVTIMEO/SO_SNDTIMEO time fails
 *   with WSAETIMEDOUT; a blocking connect also ends after SO_SNDTIMEO, and the
 *   socket can then connect again.
 * - Overlapped WSARecv/WSASend/WSAIoctl complete at once when they can (0,
 *   event set) or later from the library's I/O thread (WSA_IO_PENDING); the
 *   result is stored in Internal (status) and InternalHigh (bytes) and the
 *   event in hEvent is set. closesocket completes pending requests with
 *   WSA_OPERATION_ABORTED and makes blocking calls of other threads on the
 *   socket fail with WSAEINTR. Completion routines are not supported
 *   (WSAEOPNOTSUPP).
 * - WSAEventSelect makes the socket non-blocking. The event is set while the
 *   condition holds; after it has been set, reading (or a send that found no
 *   room) or WSAResetEvent lets it be set again.
 * - A datagram socket may bind to an address in use when it asked for
 *   SO_REUSEADDR, whether or not the first socket did (as on the platform).
 * - A datagram longer than the buffer fails with WSAEMSGSIZE; the buffer holds
 *   its start.
 */
#ifndef KVT_WINSOCK_H
#define KVT_WINSOCK_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h> /* the C library's u_long, declared before it is renamed below */

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef uint16_t u_short;
/* u_long is 32 bits, as on the platform. The C library declares its own,
 * 64-bit u_long in sys/types.h (pulled in by most C++ headers), so the name is
 * mapped to a type of our own wherever this header is seen. */
typedef uint32_t kvt_ws_u_long;
#define u_long kvt_ws_u_long
typedef uint32_t SOCKET;
typedef void* WSAEVENT; /* a kvt_event_t of libkvtplatform */

#define INVALID_SOCKET ((SOCKET)0xFFFFFFFFu)
#define SOCKET_ERROR (-1)
#define WSA_INVALID_EVENT ((WSAEVENT)0)

#define WS_AF_INET 2
#define WS_SOCK_STREAM 1
#define WS_SOCK_DGRAM 2
#define WS_IPPROTO_TCP 6
#define WS_IPPROTO_UDP 17
#define WS_INADDR_ANY 0x00000000u
#define WS_INADDR_NONE 0xFFFFFFFFu
#define WS_INADDR_BROADCAST 0xFFFFFFFFu

/* setsockopt levels and options (platform numbers) */
#define WS_SOL_SOCKET 0xFFFF
#define WS_SO_REUSEADDR 0x0004
#define WS_SO_BROADCAST 0x0020
#define WS_SO_SNDBUF 0x1001
#define WS_SO_RCVBUF 0x1002
#define WS_SO_SNDTIMEO 0x1005 /* DWORD milliseconds */
#define WS_SO_RCVTIMEO 0x1006 /* DWORD milliseconds */
#define WS_TCP_NODELAY 0x0001

/* send and receive flags */
#define WS_MSG_OOB 0x1
#define WS_MSG_PEEK 0x2
#define WS_MSG_DONTROUTE 0x4
#define WS_MSG_WAITALL 0x8

/* shutdown */
#define WS_SD_RECEIVE 0
#define WS_SD_SEND 1
#define WS_SD_BOTH 2

/* ioctlsocket */
#define WS_FIONREAD 0x4004667Fu
#define WS_FIONBIO 0x8004667Eu

/* WSAIoctl: completes (sets the overlapped event) when the PC's address list
 * changes; the request is pending (997) until then, or until the socket closes. */
#define WS_SIO_ADDRESS_LIST_CHANGE 0x28000017u

/* WSAEventSelect network events */
#define WS_FD_READ 0x01
#define WS_FD_WRITE 0x02
#define WS_FD_ACCEPT 0x08
#define WS_FD_CONNECT 0x10
#define WS_FD_CLOSE 0x20

/* Error numbers */
#define WSA_INVALID_HANDLE 6
#define WSA_NOT_ENOUGH_MEMORY 8
#define WSA_INVALID_PARAMETER 87
#define WSA_OPERATION_ABORTED 995
#define WSA_IO_INCOMPLETE 996
#define WSA_IO_PENDING 997
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

#pragma pack(push, 8)

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    uint16_t iMaxSockets;
    uint16_t iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[257];
    char szSystemStatus[129];
} WSADATA, *LPWSADATA;

struct ws_in_addr {
    uint32_t s_addr; /* network order */
};

struct ws_sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct ws_sockaddr_in {
    int16_t sin_family;
    u_short sin_port; /* network order */
    struct ws_in_addr sin_addr;
    char sin_zero[8];
};

struct ws_hostent {
    char* h_name;
    char** h_aliases;
    int16_t h_addrtype;
    int16_t h_length;
    char** h_addr_list;
};

struct ws_servent {
    char* s_name;
    char** s_aliases;
    char* s_proto;
    int16_t s_port; /* network order */
};

typedef struct _WSABUF {
    u_long len;
    char* buf;
} WSABUF, *LPWSABUF;

typedef struct _WSAOVERLAPPED {
    uintptr_t Internal;     /* status of the operation (0 done, 997 pending, else error) */
    uintptr_t InternalHigh; /* bytes transferred */
    DWORD Offset;
    DWORD OffsetHigh;
    WSAEVENT hEvent;
} WSAOVERLAPPED, *LPWSAOVERLAPPED;

typedef void (*LPWSAOVERLAPPED_COMPLETION_ROUTINE)(DWORD error, DWORD transferred, LPWSAOVERLAPPED overlapped,
                                                   DWORD flags);

#pragma pack(pop)

#if defined(KVT_WS2_BUILD)
#define KVT_WS2_API __attribute__((visibility("default")))
#else
#define KVT_WS2_API
#endif

/* Prototypes are given as function types so that the device link can declare
 * its binding slots from the same list without declaring the functions
 * themselves (whose names collide with the C library's). */
#define KVT_WS2_FUNCTIONS(X)                                                                                 \
    X(WSAStartup, int, (WORD version_requested, LPWSADATA data))                                             \
    X(WSACleanup, int, (void))                                                                               \
    X(WSAGetLastError, int, (void))                                                                          \
    X(socket, SOCKET, (int af, int type, int protocol))                                                      \
    X(closesocket, int, (SOCKET s))                                                                          \
    X(shutdown, int, (SOCKET s, int how))                                                                    \
    X(bind, int, (SOCKET s, const struct ws_sockaddr* name, int namelen))                                    \
    X(connect, int, (SOCKET s, const struct ws_sockaddr* name, int namelen))                                 \
    X(setsockopt, int, (SOCKET s, int level, int optname, const char* optval, int optlen))                   \
    X(getsockname, int, (SOCKET s, struct ws_sockaddr * name, int* namelen))                                 \
    X(getpeername, int, (SOCKET s, struct ws_sockaddr * name, int* namelen))                                 \
    X(ioctlsocket, int, (SOCKET s, long cmd, u_long* argp))                                                  \
    X(send, int, (SOCKET s, const char* buf, int len, int flags))                                            \
    X(recv, int, (SOCKET s, char* buf, int len, int flags))                                                  \
    X(sendto, int, (SOCKET s, const char* buf, int len, int flags, const struct ws_sockaddr* to, int tolen)) \
    X(recvfrom, int, (SOCKET s, char* buf, int len, int flags, struct ws_sockaddr* from, int* fromlen))      \
    X(WSASend, int,                                                                                          \
      (SOCKET s, LPWSABUF buffers, DWORD count, DWORD * sent, DWORD flags, LPWSAOVERLAPPED overlapped,       \
       LPWSAOVERLAPPED_COMPLETION_ROUTINE routine))                                                          \
    X(WSARecv, int,                                                                                          \
      (SOCKET s, LPWSABUF buffers, DWORD count, DWORD * received, DWORD * flags, LPWSAOVERLAPPED overlapped, \
       LPWSAOVERLAPPED_COMPLETION_ROUTINE routine))                                                          \
    X(WSAGetOverlappedResult, BOOL,                                                                          \
      (SOCKET s, LPWSAOVERLAPPED overlapped, DWORD * transferred, BOOL wait, DWORD * flags))                 \
    X(WSACreateEvent, WSAEVENT, (void))                                                                      \
    X(WSACloseEvent, BOOL, (WSAEVENT event))                                                                 \
    X(WSAResetEvent, BOOL, (WSAEVENT event))                                                                 \
    X(WSAEventSelect, int, (SOCKET s, WSAEVENT event, long network_events))                                  \
    X(WSAIoctl, int,                                                                                         \
      (SOCKET s, DWORD code, void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned,            \
       LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine))                              \
    X(htons, u_short, (u_short value))                                                                       \
    X(ntohs, u_short, (u_short value))                                                                       \
    X(ntohl, u_long, (u_long value))                                                                         \
    X(inet_addr, u_long, (const char* text))                                                                 \
    X(inet_ntoa, char*, (struct ws_in_addr address))                                                         \
    X(gethostbyname, struct ws_hostent*, (const char* name))                                                 \
    X(gethostname, int, (char* name, int namelen))                                                           \
    X(getservbyname, struct ws_servent*, (const char* name, const char* proto))

#ifdef __cplusplus
}
#endif

#endif
