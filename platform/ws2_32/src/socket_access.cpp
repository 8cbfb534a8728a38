/*
 * Holds the first steps shared by the socket calls. socket_for checks start-up, looks the handle
 * up in the table, and sets the last error when either fails. transfer_error maps a failed
 * transfer's errno, telling a shut-down send and an unconnected stream apart from a plain EPIPE.
 * The rearm functions arm the read or write condition and hand the record to the I/O engine. The
 * flag functions translate the accepted flag bits.
 */
#include "socket_access.h"

#include <cerrno>

#include "errors.h"
#include "io_engine.h"

namespace kvt::ws2 {

SocketPtr socket_for(SOCKET handle) {
    if (!started()) {
        set_last_error(WSANOTINITIALISED);
        return nullptr;
    }
    SocketPtr record = sockets().find(handle);
    if (record == nullptr) set_last_error(WSAENOTSOCK);
    return record;
}

int transfer_error(const SocketRecord& record, int error) {
    // Linux reports every send on a stream that cannot send as EPIPE.
    if (error == EPIPE && record.send_shut_down) return WSAESHUTDOWN;
    // The shut-down check comes first, so a shut-down stream reports WSAESHUTDOWN even if it never
    // connected.
    if (error == EPIPE && record.is_stream() && !record.connected) return WSAENOTCONN;
    return error_from_errno(error, record.nonblocking);
}

void rearm_read_locked(SocketRecord& record) {
    // With no selected event there is nothing to signal; an armed condition is not passed to the
    // engine again.
    if (record.select_event == nullptr || record.read_armed) return;
    record.read_armed = true;
    IoEngine::instance().rearm(record);
}

void rearm_read(SocketRecord& record) {
    std::lock_guard lock(record.mutex);
    rearm_read_locked(record);
}

void rearm_write(SocketRecord& record) {
    std::lock_guard lock(record.mutex);
    if (record.select_event == nullptr || record.write_armed) return;
    record.write_armed = true;
    IoEngine::instance().rearm(record);
}

int receive_flags(unsigned flags) {
    // Any bit outside the accepted set rejects the whole call. For example, PEEK|WAITALL gives
    // KVT_MSG_PEEK|KVT_MSG_WAITALL, while DONTROUTE gives -1.
    if (flags & ~static_cast<unsigned>(WS_MSG_OOB | WS_MSG_PEEK | WS_MSG_WAITALL)) return -1;
    int native = 0;
    if (flags & WS_MSG_OOB) native |= KVT_MSG_OOB;
    if (flags & WS_MSG_PEEK) native |= KVT_MSG_PEEK;
    if (flags & WS_MSG_WAITALL) native |= KVT_MSG_WAITALL;
    return native;
}

int send_flags(unsigned flags) {
    if (flags & ~static_cast<unsigned>(WS_MSG_OOB | WS_MSG_DONTROUTE)) return -1;
    int native = 0;
    if (flags & WS_MSG_OOB) native |= KVT_MSG_OOB;
    if (flags & WS_MSG_DONTROUTE) native |= KVT_MSG_DONTROUTE;
    return native;
}

}  // namespace kvt::ws2
