// Overlapped requests: completing them and moving their data without blocking.
// Every function here runs with the socket's mutex held.
#pragma once

#include "socket_record.h"

namespace kvt::ws2 {

// The most buffers one gather system call takes; a stream send of more goes
// out in batches of this many (a datagram must go in one call).
constexpr size_t kMaxGatherBuffers = 1024;

// The status of a request that has not completed yet, as stored in Internal.
constexpr uintptr_t kPendingStatus = WSA_IO_PENDING;

// Stores the status (0 or an error number) and the byte count in the caller's
// overlapped record, then sets its event.
void complete(PendingOperation& operation, uint32_t status, size_t bytes);

// Tries the transfer without blocking. True when the request is finished
// (completed, successfully or not); false when it has to wait for the socket.
bool try_receive(SocketRecord& record, PendingOperation& operation);
bool try_send(SocketRecord& record, PendingOperation& operation);

// Completes every pending request of the socket with `status` (closing: 995).
void complete_all(SocketRecord& record, uint32_t status);

// Sum of the buffer lengths.
size_t total_length(const std::vector<kvt_buffer>& buffers);

}  // namespace kvt::ws2
