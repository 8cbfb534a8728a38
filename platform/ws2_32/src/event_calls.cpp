// Event objects and event selection. An event selected for FD_READ (or
// FD_ACCEPT, FD_CLOSE) is set whenever the socket has something to read; after
// that it is set again once the program has read or reset the event and the
// condition still holds. FD_WRITE and FD_CONNECT likewise for room to send.
#include "errors.h"
#include "functions.h"
#include "io_engine.h"
#include "socket_access.h"

namespace kvt::ws2 {
namespace {

constexpr long kKnownEvents = WS_FD_READ | WS_FD_WRITE | WS_FD_ACCEPT | WS_FD_CONNECT | WS_FD_CLOSE;

}  // namespace

WSAEVENT WSACreateEvent_impl() {
    kvt_event_t event = kvt_event_create(1, 0);
    if (event == nullptr) set_last_error(WSA_NOT_ENOUGH_MEMORY);
    return event;
}

BOOL WSACloseEvent_impl(WSAEVENT event) {
    if (event == nullptr) {
        set_last_error(WSA_INVALID_HANDLE);
        return 0;
    }
    // Nothing may set the event once it is gone: drop it from every selection
    // and every request that still names it.
    for (const SocketPtr& record : sockets().all()) {
        std::lock_guard lock(record->mutex);
        if (record->select_event == event) {
            record->select_event = nullptr;
            record->select_events = 0;
            IoEngine::instance().update(*record);
        }
        for (auto* queue : {&record->receives, &record->sends, &record->address_changes}) {
            for (PendingOperation& operation : *queue) {
                if (operation.event == event) operation.event = nullptr;
            }
        }
    }
    kvt_event_close(static_cast<kvt_event_t>(event));
    return 1;
}

BOOL WSAResetEvent_impl(WSAEVENT event) {
    if (event == nullptr) {
        set_last_error(WSA_INVALID_HANDLE);
        return 0;
    }
    kvt_event_reset(static_cast<kvt_event_t>(event));
    for (const SocketPtr& record : sockets().all()) {
        std::lock_guard lock(record->mutex);
        if (record->select_event != event) continue;
        record->read_armed = true;
        record->write_armed = true;
        IoEngine::instance().update(*record);
    }
    return 1;
}

int WSAEventSelect_impl(SOCKET s, WSAEVENT event, long network_events) {
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    if ((network_events & ~kKnownEvents) != 0 || (event == nullptr && network_events != 0))
        return fail(WSAEINVAL);
    std::lock_guard lock(record->mutex);
    if (network_events != 0) {
        // Selection makes the socket non-blocking, and it stays so afterwards.
        const int result = kvt_sock_set_nonblocking(record->fd, 1);
        if (result < 0) return fail(error_from_errno(-result, true));
        record->nonblocking = true;
    }
    record->select_event = network_events != 0 ? event : nullptr;
    record->select_events = network_events;
    record->read_armed = true;
    record->write_armed = true;
    if (const int error = IoEngine::instance().update(*record)) return fail(error);
    return 0;
}

}  // namespace kvt::ws2
