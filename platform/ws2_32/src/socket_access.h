// What every socket function does first: check the start-up and find the
// socket; and the re-enabling of event selection after reads and writes.
#pragma once

#include "socket_record.h"

namespace kvt::ws2 {

// True between a successful WSAStartup and the matching WSACleanup.
bool started();

// The socket, or NULL with the last error set (WSANOTINITIALISED before
// start-up, WSAENOTSOCK for a handle that is no open socket of this library).
SocketPtr socket_for(SOCKET handle);

// Platform number of a failed transfer (positive errno) on this socket.
int transfer_error(const SocketRecord& record, int error);

// A read (or a send that found no room) lets the selected event be set again.
void rearm_read(SocketRecord& record);
void rearm_write(SocketRecord& record);
// The same with the socket's mutex already held.
void rearm_read_locked(SocketRecord& record);

// The platform's send/receive flags as KVT_MSG_* flags; -1 for flags that are
// not supported.
int receive_flags(unsigned flags);
int send_flags(unsigned flags);

}  // namespace kvt::ws2
