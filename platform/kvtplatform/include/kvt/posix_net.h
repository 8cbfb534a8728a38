/* POSIX socket, poll and file-lock calls, wrapped once: EINTR is retried here,
 * and every failure comes back as a negative errno value (never -1 plus errno).
 * Addresses are IPv4, network byte order for the address, host order for ports.
 * Used by libws2_32 (the platform-style socket library) and by the simulator;
 * the device link itself goes through libws2_32.
 */
#ifndef KVT_POSIX_NET_H
#define KVT_POSIX_NET_H

#include <stddef.h>
#include <stdint.h>

#include "kvt/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KVT_SOCK_STREAM 1
#define KVT_SOCK_DGRAM 2

/* File descriptor (>= 0) or -errno. Created close-on-exec. */
KVT_PLATFORM_API int kvt_sock_open(int type);
KVT_PLATFORM_API int kvt_sock_close(int fd);
/* how: 0 read, 1 write, 2 both. */
KVT_PLATFORM_API int kvt_sock_shutdown(int fd, int how);
KVT_PLATFORM_API int kvt_sock_bind(int fd, uint32_t address_net, uint16_t port);
KVT_PLATFORM_API int kvt_sock_listen(int fd, int backlog);
/* New descriptor or -errno; peer address and port filled when not NULL. */
KVT_PLATFORM_API int kvt_sock_accept(int fd, uint32_t* peer_net, uint16_t* peer_port);
KVT_PLATFORM_API int kvt_sock_connect(int fd, uint32_t address_net, uint16_t port);
KVT_PLATFORM_API int kvt_sock_local(int fd, uint32_t* address_net, uint16_t* port);
KVT_PLATFORM_API int kvt_sock_peer(int fd, uint32_t* address_net, uint16_t* port);

/* Bytes moved (>= 0) or -errno. Sends never raise SIGPIPE. */
KVT_PLATFORM_API long kvt_sock_send(int fd, const void* data, size_t length);
KVT_PLATFORM_API long kvt_sock_recv(int fd, void* data, size_t length);
KVT_PLATFORM_API long kvt_sock_sendto(int fd, const void* data, size_t length, uint32_t address_net,
                                      uint16_t port);
KVT_PLATFORM_API long kvt_sock_recvfrom(int fd, void* data, size_t length, uint32_t* from_net,
                                        uint16_t* from_port);

/* Options by meaning rather than by number. Each returns 0 or -errno. */
KVT_PLATFORM_API int kvt_sock_set_reuse(int fd, int on);
KVT_PLATFORM_API int kvt_sock_set_broadcast(int fd, int on);
KVT_PLATFORM_API int kvt_sock_set_nodelay(int fd, int on);
KVT_PLATFORM_API int kvt_sock_set_nonblocking(int fd, int on);
KVT_PLATFORM_API int kvt_sock_set_buffers(int fd, int send_bytes, int receive_bytes); /* 0 keeps */
/* Bytes waiting to be read, or -errno. */
KVT_PLATFORM_API long kvt_sock_pending(int fd);

/* Waits until one of the descriptors is readable (or has an error/hang-up).
 * Returns the index of the first ready one, -ETIMEDOUT after `milliseconds`
 * (KVT_INFINITE waits without limit), or -errno. */
KVT_PLATFORM_API int kvt_wait_readable(const int* fds, size_t count, uint32_t milliseconds);

/* Advisory whole-file locks between processes: exclusive (writer) or shared
 * (reader). Non-blocking: 0, -EWOULDBLOCK when held by another, or -errno. */
KVT_PLATFORM_API int kvt_file_lock(int fd, int exclusive);
KVT_PLATFORM_API int kvt_file_unlock(int fd);

#ifdef __cplusplus
}
#endif

#endif
