// What the library knows about each of its sockets, and the table of them.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kvt/posix_net.h"
#include "kvt/winsock.h"

namespace kvt::ws2 {

enum class OperationKind { Receive, Send, AddressChange };

// An overlapped request that has not completed yet. The caller's overlapped
// record and buffers stay valid until it completes; the WSABUF array itself
// is copied, as the caller may release it at once.
struct PendingOperation {
    OperationKind kind;
    LPWSAOVERLAPPED overlapped;
    WSAEVENT event;  // set on completion; cleared when the event is closed first
    std::vector<kvt_buffer> buffers;
    int flags = 0;    // KVT_MSG_*
    size_t done = 0;  // bytes sent so far
};

struct SocketRecord {
    SocketRecord(int descriptor, int socket_type, uint64_t poll_key);
    ~SocketRecord();  // closes the descriptor: nothing uses it any more
    SocketRecord(const SocketRecord&) = delete;
    SocketRecord& operator=(const SocketRecord&) = delete;

    bool is_stream() const { return type == KVT_SOCK_STREAM; }
    // Keys under which the I/O engine watches the socket and its address watch.
    uint64_t socket_key() const { return key << 1; }
    uint64_t address_watch_key() const { return (key << 1) | 1u; }

    const int fd;
    const int type;      // KVT_SOCK_STREAM or KVT_SOCK_DGRAM
    uint64_t key;  // unique for the life of the process (set by the table before use)

    std::atomic<bool> closed{false};
    std::atomic<bool> nonblocking{false};
    std::atomic<bool> send_shut_down{false};
    std::atomic<bool> connected{false};  // a connect has succeeded

    // Guarded by `mutex`.
    std::mutex mutex;
    WSAEVENT select_event = nullptr;
    long select_events = 0;
    bool read_armed = false;   // an FD_READ/FD_ACCEPT/FD_CLOSE condition may set the event
    bool write_armed = false;  // an FD_WRITE/FD_CONNECT condition may set the event
    std::deque<PendingOperation> receives;
    std::deque<PendingOperation> sends;
    std::deque<PendingOperation> address_changes;
    int address_watch_fd = -1;
    bool socket_watched = false;
    bool address_watched = false;
};

using SocketPtr = std::shared_ptr<SocketRecord>;

// All sockets created by this library, by handle and by key. Operations hold a
// SocketPtr while they run, so a socket closed meanwhile keeps its descriptor
// until the last of them returns. Handles are not the descriptors: the
// descriptor number is reused at once after a close, a handle is not.
class SocketTable {
  public:
    // Takes over the descriptor and returns the new socket's handle, or
    // INVALID_SOCKET (descriptor closed) when memory runs out.
    SOCKET add(int fd, int type);
    SocketPtr find(SOCKET handle);
    SocketPtr find_key(uint64_t key);
    SocketPtr remove(SOCKET handle);
    std::vector<SocketPtr> all();
    bool empty();

  private:
    // Small numbers stay clear of anything a caller might mistake for a
    // descriptor or a flag value.
    static constexpr SOCKET kFirstHandle = 0x100;
    SOCKET unused_handle_locked();

    std::mutex mutex_;
    uint64_t next_key_ = 1;
    SOCKET next_handle_ = kFirstHandle;
    std::unordered_map<SOCKET, SocketPtr> by_handle_;
    std::unordered_map<uint64_t, SocketPtr> by_key_;
};

// The library's table (lifetime.cpp).
SocketTable& sockets();

}  // namespace kvt::ws2
