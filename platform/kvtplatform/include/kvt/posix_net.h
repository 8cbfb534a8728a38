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

/* Bytes moved (>= 0) or -errno. Sends never raise SIGPIPE. kvt_sock_sendto
 * refuses port 0 (-EINVAL). kvt_sock_close closes any descriptor. */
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

/* ---- further socket calls used by libws2_32 -------------------------------- */

/* Flags of the vector calls below. */
#define KVT_MSG_PEEK 0x1     /* receive: leave the data queued */
#define KVT_MSG_OOB 0x2      /* urgent data */
#define KVT_MSG_DONTWAIT 0x4 /* this call only: do not block */
#define KVT_MSG_WAITALL 0x8  /* receive: wait for the whole length (stream) */
#define KVT_MSG_DONTROUTE 0x10

/* One piece of a gather/scatter transfer. */
struct kvt_buffer {
    void* data;
    size_t length;
};

/* Gather send, to `address_net`:`port` when `port` is not 0 (else to the
 * connected peer). Bytes sent or -errno; never raises SIGPIPE. */
KVT_PLATFORM_API long kvt_sock_sendv(int fd, const struct kvt_buffer* buffers, size_t count, int flags,
                                     uint32_t address_net, uint16_t port);
/* Scatter receive. Bytes received or -errno. `from_net`/`from_port` are
 * filled when not NULL; `truncated` (when not NULL) is set to 1 when a
 * datagram was longer than the buffers and its rest was discarded. */
KVT_PLATFORM_API long kvt_sock_recvv(int fd, const struct kvt_buffer* buffers, size_t count, int flags,
                                     uint32_t* from_net, uint16_t* from_port, int* truncated);

/* Send (`receive` = 0) or receive (`receive` = 1) time-out of blocking calls in
 * milliseconds; 0 waits without limit. A call that runs out returns -EAGAIN. */
KVT_PLATFORM_API int kvt_sock_set_timeout(int fd, int receive, uint32_t milliseconds);
/* Drops the peer of a socket (connect to AF_UNSPEC): a connection attempt that
 * ran out of time is abandoned, so the socket can connect again. */
KVT_PLATFORM_API int kvt_sock_disconnect(int fd);
/* The pending error of the socket (SO_ERROR) as a positive errno, 0 when none,
 * or -errno when it cannot be read. Reading clears it. */
KVT_PLATFORM_API int kvt_sock_take_error(int fd);

/* ---- readiness poller (epoll) and wake-up descriptor (eventfd) ------------- */

#define KVT_POLL_IN 0x1u
#define KVT_POLL_OUT 0x4u
#define KVT_POLL_ERR 0x8u /* error or hang-up; always reported */

struct kvt_poll_event {
    uint64_t key;    /* the key given to kvt_poller_watch */
    uint32_t events; /* KVT_POLL_* */
};

/* A poller descriptor (close-on-exec) or -errno; closed with kvt_sock_close. */
KVT_PLATFORM_API int kvt_poller_open(void);
/* Watches `fd` for `events` once: after a report it stays disarmed until it is
 * watched again (events 0 disarms). Adds the descriptor on first use. */
KVT_PLATFORM_API int kvt_poller_watch(int poller, int fd, uint32_t events, uint64_t key);
/* Stops watching `fd`; 0 also when it was not watched. */
KVT_PLATFORM_API int kvt_poller_forget(int poller, int fd);
/* Waits for reports: their number (0 after the time-out), or -errno. */
KVT_PLATFORM_API int kvt_poller_wait(int poller, struct kvt_poll_event* out, size_t capacity,
                                     uint32_t milliseconds);

/* A descriptor that turns readable when signalled, until cleared; -errno. */
KVT_PLATFORM_API int kvt_wake_open(void);
KVT_PLATFORM_API int kvt_wake_signal(int fd);
KVT_PLATFORM_API int kvt_wake_clear(int fd);

/* ---- address-list changes (netlink) ---------------------------------------- */

/* A non-blocking descriptor that turns readable when an IPv4 address is added
 * to or removed from any interface; -errno. Close with kvt_sock_close. */
KVT_PLATFORM_API int kvt_addr_watch_open(void);
/* Reads what has arrived: 1 when an address was added or removed, 0 when
 * nothing relevant arrived, or -errno. */
KVT_PLATFORM_API int kvt_addr_watch_drain(int fd);

/* ---- host and service names ------------------------------------------------- */

/* The machine's host name; its length, or -ENAMETOOLONG when it does not fit
 * `size` bytes with its terminator, or -errno. */
KVT_PLATFORM_API int kvt_host_name(char* out, size_t size);
/* IPv4 addresses of a host name (network order, no duplicates, at most
 * `capacity`) and its canonical name (cut to fit `canonical_size`, may be
 * NULL). Returns the number of addresses, or -ENOENT (no such host), -EAGAIN
 * (try again), -ENODATA (no IPv4 address), -ENOMEM or -EIO (failure). */
KVT_PLATFORM_API int kvt_resolve_ipv4(const char* name, uint32_t* addresses_net, size_t capacity,
                                      char* canonical, size_t canonical_size);
/* Port (host order) of a service name for protocol `proto` ("tcp", "udp", or
 * NULL for any), with its official name and protocol when the buffers are not
 * NULL (cut to fit). 0, or -ENOENT when unknown. */
KVT_PLATFORM_API int kvt_service_port(const char* name, const char* proto, uint16_t* port, char* official,
                                      size_t official_size, char* protocol, size_t protocol_size);

/* Advisory whole-file locks between processes: exclusive (writer) or shared
 * (reader). Non-blocking: 0, -EWOULDBLOCK when held by another, or -errno. */
KVT_PLATFORM_API int kvt_file_lock(int fd, int exclusive);
KVT_PLATFORM_API int kvt_file_unlock(int fd);

/* Small whole files. Descriptors are closed with kvt_file_close; every
 * failure is -errno and EINTR is retried.
 * kvt_file_open_read: an existing file for reading.
 * kvt_file_open_update: for reading and writing, created (mode 0644) when missing.
 * kvt_file_truncate: empties the open file.
 * kvt_file_is_terminal: 1 when the descriptor is a terminal, else 0.
 * kvt_file_size: the open file's size in bytes.
 * kvt_file_read_at: up to `length` bytes from `offset`; 0 at the end.
 * kvt_file_names_open_file: 1 when `path` still names the open file `fd` (it
 *   was not replaced or removed since it was opened), else 0.
 * kvt_file_replace: the file at `path` gets exactly `data`, all or nothing: a
 *   temporary file beside it is written, flushed and renamed over it, so a
 *   crash never leaves it half written. 0 or -errno. */
KVT_PLATFORM_API int kvt_file_open_read(const char* path);
KVT_PLATFORM_API int kvt_file_open_update(const char* path);
KVT_PLATFORM_API int kvt_file_close(int fd);
KVT_PLATFORM_API int kvt_file_truncate(int fd);
KVT_PLATFORM_API int kvt_file_is_terminal(int fd);
KVT_PLATFORM_API long long kvt_file_size(int fd);
KVT_PLATFORM_API long kvt_file_read_at(int fd, void* data, size_t length, unsigned long long offset);
KVT_PLATFORM_API int kvt_file_names_open_file(int fd, const char* path);
KVT_PLATFORM_API int kvt_file_replace(const char* path, const void* data, size_t length);

/* kvt_file_write_at: up to `length` bytes at `offset`; the count written.
 * kvt_file_sync: the open file's data reaches the disk. 0 or -errno.
 * kvt_path_is_folder: 1 when `path` is an existing folder, else 0.
 * kvt_make_folder: creates one folder level with `mode`; 0 or -errno (-EEXIST
 *   when it is there).
 * kvt_path_make_writable: a file without any write permission bit gets its
 *   owner's write bit: 1 when it was changed, 0 when the file is writable or
 *   missing, -errno when the change failed. */
KVT_PLATFORM_API long kvt_file_write_at(int fd, const void* data, size_t length, unsigned long long offset);
KVT_PLATFORM_API int kvt_file_sync(int fd);
KVT_PLATFORM_API int kvt_path_is_folder(const char* path);
KVT_PLATFORM_API int kvt_make_folder(const char* path, unsigned int mode);
KVT_PLATFORM_API int kvt_path_make_writable(const char* path);

#ifdef __cplusplus
}
#endif

#endif
