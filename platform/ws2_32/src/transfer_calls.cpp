// Sending and receiving: plain calls, which block unless the socket is
// non-blocking, and overlapped requests, which complete at once or later from
// the I/O thread.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "errors.h"
#include "functions.h"
#include "io_engine.h"
#include "operations.h"
#include "sockaddr.h"
#include "socket_access.h"

namespace kvt::ws2 {
namespace {

struct Received {
    long bytes;  // SOCKET_ERROR when failed (last error set)
    uint32_t from_net;
    uint16_t from_port;
};

Received receive_now(SocketRecord& record, const kvt_buffer* buffers, size_t count, int flags) {
    Received result{SOCKET_ERROR, 0, 0};
    int truncated = 0;
    const long got =
        kvt_sock_recvv(record.fd, buffers, count, flags, &result.from_net, &result.from_port, &truncated);
    rearm_read(record);
    if (record.closed) {
        fail(WSAEINTR);  // closed by another thread while this call waited
    } else if (got < 0) {
        fail(transfer_error(record, static_cast<int>(-got)));
    } else if (truncated) {
        fail(WSAEMSGSIZE);  // the buffer holds the datagram's start; the rest is gone
    } else {
        result.bytes = got;
    }
    return result;
}

long send_now(SocketRecord& record, const kvt_buffer* buffers, size_t count, int flags, uint32_t to_net,
              uint16_t to_port) {
    if (record.is_stream() && count > kMaxGatherBuffers) {
        // More buffers than one system call takes: batch after batch, ending
        // early like a single call would when one batch goes out only in part.
        long total = 0;
        for (size_t first = 0; first < count; first += kMaxGatherBuffers) {
            const size_t batch = std::min(count - first, kMaxGatherBuffers);
            const long sent = send_now(record, buffers + first, batch, flags, to_net, to_port);
            if (sent < 0) return sent;
            total += sent;
            size_t wanted = 0;
            for (size_t i = first; i < first + batch; ++i) wanted += buffers[i].length;
            if (static_cast<size_t>(sent) < wanted) break;
        }
        return total;
    }
    const long sent = kvt_sock_sendv(record.fd, buffers, count, flags, to_net, to_port);
    if (sent == -EAGAIN || sent == -EWOULDBLOCK) rearm_write(record);
    if (record.closed) return fail(WSAEINTR);
    if (sent < 0) return fail(transfer_error(record, static_cast<int>(-sent)));
    return sent;
}

// The caller's buffer list; false (last error set) when it is unusable.
bool buffer_list(LPWSABUF buffers, DWORD count, std::vector<kvt_buffer>* list) {
    if (buffers == nullptr || count == 0) {
        fail(buffers == nullptr ? WSAEFAULT : WSAEINVAL);
        return false;
    }
    list->reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        if (buffers[i].buf == nullptr && buffers[i].len > 0) {
            fail(WSAEFAULT);
            return false;
        }
        list->push_back({buffers[i].buf, buffers[i].len});
    }
    return true;
}

// One send takes at most as many bytes as its 32-bit count can report: a
// longer list is cut there, and the caller, told the exact count, sends the
// rest again like after any partial send.
void limit_to_count(std::vector<kvt_buffer>* list) {
    size_t total = 0;
    for (size_t i = 0; i < list->size(); ++i) {
        kvt_buffer& buffer = (*list)[i];
        const size_t room = size_t{UINT32_MAX} - total;
        if (buffer.length >= room) {
            buffer.length = room;
            list->resize(i + 1);
            return;
        }
        total += buffer.length;
    }
}

bool valid_length(const char* buffer, int length) {
    return length >= 0 && (buffer != nullptr || length == 0);
}

void store_count(DWORD* out, size_t bytes) {
    if (out != nullptr) *out = static_cast<DWORD>(bytes);
}

// How long an overlapped stream receive that finds no data waits for it on the
// calling thread before it goes to the I/O thread. A request's answer usually
// follows within this time; finishing here spares the hand-over to the I/O
// thread and its wake-up of the waiter, which cost more than the transfer.
constexpr uint32_t kReceiveGraceMs = 2;

// Starts an overlapped request: finished at once when the socket is ready (a
// stream receive after a wait of up to the grace time), otherwise queued for
// the I/O thread (WSA_IO_PENDING).
int start_overlapped(SocketRecord& record, PendingOperation operation, DWORD* transferred) {
    const bool receive = operation.kind == OperationKind::Receive;
    auto& queue = receive ? record.receives : record.sends;
    uint32_t grace_ms = receive && record.is_stream() ? kReceiveGraceMs : 0;
    std::unique_lock lock(record.mutex);
    for (bool waited = false;; waited = true) {
        if (record.closed && waited) {
            // Closed during the wait: ended as a queued request would have been.
            complete(operation, WSA_OPERATION_ABORTED, 0);
            return fail(WSA_IO_PENDING);
        }
        if (record.closed) return fail(WSAENOTSOCK);
        __atomic_store_n(&operation.overlapped->InternalHigh, uintptr_t{0}, __ATOMIC_RELAXED);
        __atomic_store_n(&operation.overlapped->Internal, kPendingStatus, __ATOMIC_RELEASE);
        if (receive) rearm_read_locked(record);
        // Requests finish in the order they were made: only the first may go at once.
        if (!queue.empty()) break;
        if (receive ? try_receive(record, operation) : try_send(record, operation)) {
            const auto status =
                static_cast<int>(__atomic_load_n(&operation.overlapped->Internal, __ATOMIC_ACQUIRE));
            if (status != 0) return fail(status);
            store_count(transferred, operation.overlapped->InternalHigh);
            return 0;
        }
        if (grace_ms == 0) break;
        // Not under the mutex: closesocket shuts the socket down, which ends the wait.
        lock.unlock();
        const int fd = record.fd;
        kvt_wait_readable(&fd, 1, grace_ms);
        grace_ms = 0;
        lock.lock();
    }
    queue.push_back(std::move(operation));
    if (const int error = IoEngine::instance().update(record)) {
        queue.pop_back();
        return fail(error);
    }
    return fail(WSA_IO_PENDING);
}

}  // namespace

int send_impl(SOCKET s, const char* buf, int len, int flags) {
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    if (!valid_length(buf, len)) return fail(WSAEFAULT);
    const int native = send_flags(static_cast<unsigned>(flags));
    if (native < 0) return fail(WSAEOPNOTSUPP);
    const kvt_buffer buffer{const_cast<char*>(buf), static_cast<size_t>(len)};
    return static_cast<int>(send_now(*record, &buffer, 1, native, 0, 0));
}

int sendto_impl(SOCKET s, const char* buf, int len, int flags, const struct ws_sockaddr* to, int tolen) {
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    if (!valid_length(buf, len)) return fail(WSAEFAULT);
    const int native = send_flags(static_cast<unsigned>(flags));
    if (native < 0) return fail(WSAEOPNOTSUPP);
    uint32_t address = 0;
    uint16_t port = 0;
    // A connected stream ignores the destination, as on the platform.
    if (to != nullptr && !record->is_stream()) {
        if (const int error = read_sockaddr(to, tolen, &address, &port)) return fail(error);
        if (port == 0) return fail(WSAEADDRNOTAVAIL);
    }
    const kvt_buffer buffer{const_cast<char*>(buf), static_cast<size_t>(len)};
    return static_cast<int>(send_now(*record, &buffer, 1, native, address, port));
}

int recv_impl(SOCKET s, char* buf, int len, int flags) {
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    if (!valid_length(buf, len)) return fail(WSAEFAULT);
    const int native = receive_flags(static_cast<unsigned>(flags));
    if (native < 0) return fail(WSAEOPNOTSUPP);
    const kvt_buffer buffer{buf, static_cast<size_t>(len)};
    return static_cast<int>(receive_now(*record, &buffer, 1, native).bytes);
}

int recvfrom_impl(SOCKET s, char* buf, int len, int flags, struct ws_sockaddr* from, int* fromlen) {
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    if (!valid_length(buf, len)) return fail(WSAEFAULT);
    const bool wants_sender = from != nullptr && !record->is_stream();
    if (wants_sender && (fromlen == nullptr || *fromlen < static_cast<int>(sizeof(ws_sockaddr_in)))) {
        return fail(WSAEFAULT);
    }
    const int native = receive_flags(static_cast<unsigned>(flags));
    if (native < 0) return fail(WSAEOPNOTSUPP);
    const kvt_buffer buffer{buf, static_cast<size_t>(len)};
    const Received received = receive_now(*record, &buffer, 1, native);
    if (wants_sender && (received.bytes >= 0 || last_error() == WSAEMSGSIZE)) {
        write_sockaddr(received.from_net, received.from_port, from, fromlen);
    }
    return static_cast<int>(received.bytes);
}

int WSASend_impl(SOCKET s, LPWSABUF buffers, DWORD count, DWORD* sent, DWORD flags,
                 LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine) {
    if (routine != nullptr) return fail(WSAEOPNOTSUPP);  // completion routines need alertable waits
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    std::vector<kvt_buffer> list;
    if (!buffer_list(buffers, count, &list)) return SOCKET_ERROR;
    limit_to_count(&list);
    const int native = send_flags(flags);
    if (native < 0) return fail(WSAEOPNOTSUPP);
    if (overlapped == nullptr) {
        if (sent == nullptr) return fail(WSAEFAULT);
        const long bytes = send_now(*record, list.data(), list.size(), native, 0, 0);
        if (bytes < 0) return SOCKET_ERROR;
        store_count(sent, static_cast<size_t>(bytes));
        return 0;
    }
    return start_overlapped(
        *record,
        PendingOperation{OperationKind::Send, overlapped, overlapped->hEvent, std::move(list), native}, sent);
}

int WSARecv_impl(SOCKET s, LPWSABUF buffers, DWORD count, DWORD* received, DWORD* flags,
                 LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine) {
    if (routine != nullptr) return fail(WSAEOPNOTSUPP);
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    std::vector<kvt_buffer> list;
    if (!buffer_list(buffers, count, &list)) return SOCKET_ERROR;
    if (flags == nullptr) return fail(WSAEFAULT);
    const int native = receive_flags(*flags);
    if (native < 0) return fail(WSAEOPNOTSUPP);
    if (overlapped == nullptr) {
        if (received == nullptr) return fail(WSAEFAULT);
        const Received result = receive_now(*record, list.data(), list.size(), native);
        if (result.bytes < 0) return SOCKET_ERROR;
        store_count(received, static_cast<size_t>(result.bytes));
        return 0;
    }
    return start_overlapped(
        *record,
        PendingOperation{OperationKind::Receive, overlapped, overlapped->hEvent, std::move(list), native},
        received);
}

BOOL WSAGetOverlappedResult_impl(SOCKET /*s*/, LPWSAOVERLAPPED overlapped, DWORD* transferred, BOOL wait,
                                 DWORD* flags) {
    // The socket may be closed already: the result lives in the overlapped record.
    if (overlapped == nullptr || transferred == nullptr) {
        set_last_error(WSAEFAULT);
        return 0;
    }
    uintptr_t status = __atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE);
    while (status == kPendingStatus && wait) {
        // Short waits: an auto-reset event may have been taken by another waiter.
        if (overlapped->hEvent != nullptr) {
            kvt_event_wait(static_cast<kvt_event_t>(overlapped->hEvent), 50);
        } else {
            Sleep(1);
        }
        status = __atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE);
    }
    if (status == kPendingStatus) {
        set_last_error(WSA_IO_INCOMPLETE);
        return 0;
    }
    store_count(transferred, overlapped->InternalHigh);
    if (flags != nullptr) *flags = 0;
    if (status != 0) {
        set_last_error(static_cast<int>(status));
        return 0;
    }
    return 1;
}

}  // namespace kvt::ws2
