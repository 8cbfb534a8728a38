/*
 * Completes overlapped requests and moves their data with non-blocking gather and scatter calls.
 * To complete a request, it writes the byte count and then the status into the caller's overlapped
 * record and sets the request's event. try_receive and try_send return false only when the socket
 * would block, so the caller can keep the request queued; success or any other error completes it.
 * A stream send keeps its progress in the request's done count, so a later try resumes where the
 * last one stopped. complete_all ends every queued request of a socket with one status and empties
 * the three queues.
 */
#include "operations.h"

#include <cerrno>

#include "errors.h"

namespace kvt::ws2 {

void complete(PendingOperation& operation, uint32_t status, size_t bytes) {
    LPWSAOVERLAPPED overlapped = operation.overlapped;
    // The count is written first, so the release store of the status below publishes it; a relaxed
    // store is enough here.
    __atomic_store_n(&overlapped->InternalHigh, static_cast<uintptr_t>(bytes), __ATOMIC_RELAXED);
    // Release: whoever sees the final status also sees the bytes and the data.
    __atomic_store_n(&overlapped->Internal, static_cast<uintptr_t>(status), __ATOMIC_RELEASE);
    // Without an event, a waiter can only see completion by reading the status in Internal.
    if (operation.event != nullptr) kvt_event_set(static_cast<kvt_event_t>(operation.event));
}

size_t total_length(const std::vector<kvt_buffer>& buffers) {
    size_t total = 0;
    for (const kvt_buffer& buffer : buffers) total += buffer.length;
    return total;
}

bool try_receive(SocketRecord& record, PendingOperation& operation) {
    int truncated = 0;
    const long received = kvt_sock_recvv(record.fd, operation.buffers.data(), operation.buffers.size(),
                                         operation.flags | KVT_MSG_DONTWAIT, nullptr, nullptr, &truncated);
    // Would-block leaves the request untouched for a later try; both codes are checked because
    // they need not be equal.
    if (received == -EAGAIN || received == -EWOULDBLOCK) return false;
    if (received < 0) {
        complete(operation, static_cast<uint32_t>(error_from_errno(static_cast<int>(-received), true)), 0);
    } else {
        // A truncated datagram still completes with the bytes that fit, but with WSAEMSGSIZE as
        // its status.
        complete(operation, truncated ? WSAEMSGSIZE : 0, static_cast<size_t>(received));
    }
    return true;
}

bool try_send(SocketRecord& record, PendingOperation& operation) {
    const size_t total = total_length(operation.buffers);
    do {
        // The part not sent yet: skip whole buffers, then the front of one.
        std::vector<kvt_buffer> rest;
        // Example: buffers of 10 and 20 bytes with done 15 skip the first buffer (skip becomes 5),
        // then send the second from offset 5 with length 15.
        size_t skip = operation.done;
        for (const kvt_buffer& buffer : operation.buffers) {
            if (skip >= buffer.length) {
                skip -= buffer.length;
                continue;
            }
            rest.push_back({static_cast<char*>(buffer.data) + skip, buffer.length - skip});
            skip = 0;
            if (record.is_stream() && rest.size() == kMaxGatherBuffers) break;  // the rest on the next round
        }
        const long sent =
            kvt_sock_sendv(record.fd, rest.data(), rest.size(), operation.flags | KVT_MSG_DONTWAIT, 0, 0);
        if (sent == -EAGAIN || sent == -EWOULDBLOCK) return false;
        if (sent < 0) {
            // A failure after earlier rounds still reports the bytes already sent.
            complete(operation, static_cast<uint32_t>(error_from_errno(static_cast<int>(-sent), true)),
                     operation.done);
            return true;
        }
        operation.done += static_cast<size_t>(sent);
    } while (record.is_stream() && operation.done < total);  // a datagram goes out whole or not at all
    complete(operation, 0, operation.done);
    return true;
}

void complete_all(SocketRecord& record, uint32_t status) {
    for (auto* queue : {&record.receives, &record.sends, &record.address_changes}) {
        for (PendingOperation& operation : *queue) complete(operation, status, 0);
        queue->clear();
    }
}

}  // namespace kvt::ws2
