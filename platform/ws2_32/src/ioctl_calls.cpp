// ioctlsocket and WSAIoctl: pending bytes, non-blocking mode, and the request
// that completes when the machine's address list changes.
#include <cerrno>
#include <cstring>

#include "errors.h"
#include "functions.h"
#include "io_engine.h"
#include "operations.h"
#include "socket_access.h"

namespace kvt::ws2 {
namespace {

int pending_bytes(SocketRecord& record, u_long* count) {
    const long bytes = kvt_sock_pending(record.fd);
    // kvt_sock_pending returns a negative errno on failure, hence the negation before translation.
    if (bytes < 0) return fail(error_from_errno(static_cast<int>(-bytes), record.nonblocking));
    *count = static_cast<u_long>(bytes);
    return 0;
}

int set_nonblocking(SocketRecord& record, bool on) {
    std::lock_guard lock(record.mutex);
    // Turning non-blocking mode off is refused while an event is selected. Turning it on is always
    // passed to the socket.
    if (!on && record.select_event != nullptr) return fail(WSAEINVAL);  // selection needs non-blocking
    const int result = kvt_sock_set_nonblocking(record.fd, on ? 1 : 0);
    if (result < 0) return fail(error_from_errno(-result, record.nonblocking));
    record.nonblocking = on;
    return 0;
}

// Shared by ioctlsocket and WSAIoctl. Only FIONREAD and FIONBIO are handled; any other command is
// WSAEINVAL.
int control(SocketRecord& record, uint32_t command, u_long* argument) {
    if (argument == nullptr) return fail(WSAEFAULT);
    if (command == WS_FIONREAD) return pending_bytes(record, argument);
    if (command == WS_FIONBIO) return set_nonblocking(record, *argument != 0);
    return fail(WSAEINVAL);
}

// Queues a request that the I/O thread completes at the next change of the
// address list (or closesocket, with 995).
int start_address_change(SocketRecord& record, LPWSAOVERLAPPED overlapped) {
    std::lock_guard lock(record.mutex);
    // Checked under the mutex, so no request can be queued on a record that is already marked
    // closed.
    if (record.closed) return fail(WSAENOTSOCK);
    // One watch descriptor serves every request queued before the next change. A new one is opened
    // only when none is open.
    if (record.address_watch_fd < 0) {
        const int fd = kvt_addr_watch_open();
        if (fd < 0) return fail(error_from_errno(-fd, true));
        record.address_watch_fd = fd;
    }
    __atomic_store_n(&overlapped->InternalHigh, uintptr_t{0}, __ATOMIC_RELAXED);
    // InternalHigh is cleared first and Internal is stored with release. A reader whose acquire
    // load sees the pending status therefore also sees zero bytes.
    __atomic_store_n(&overlapped->Internal, kPendingStatus, __ATOMIC_RELEASE);
    record.address_changes.push_back(
        PendingOperation{OperationKind::AddressChange, overlapped, overlapped->hEvent, {}, 0});
    if (const int error = IoEngine::instance().update(record)) {
        // If the socket cannot be watched, the request is taken back out so that nothing is left
        // to complete it, and the caller gets the error instead.
        record.address_changes.pop_back();
        return fail(error);
    }
    // A queued request is reported as SOCKET_ERROR with WSA_IO_PENDING, as overlapped calls on the
    // platform do.
    return fail(WSA_IO_PENDING);
}

// Without an overlapped record the call waits for the change itself.
int wait_address_change(SocketRecord& record) {
    // A non-blocking socket cannot wait, so it gets WSAEWOULDBLOCK instead of a queued request.
    if (record.nonblocking) return fail(WSAEWOULDBLOCK);
    kvt_event_t event = kvt_event_create(1, 0);
    if (event == nullptr) return fail(WSAENOBUFS);
    WSAOVERLAPPED overlapped{};
    overlapped.hEvent = event;
    int result = start_address_change(record, &overlapped);
    if (result == SOCKET_ERROR && last_error() == WSA_IO_PENDING) {
        // The overlapped record lives on this stack frame and is queued, so the call must not
        // return until the I/O thread has completed it.
        kvt_event_wait(event, KVT_INFINITE);
        const auto status = static_cast<int>(__atomic_load_n(&overlapped.Internal, __ATOMIC_ACQUIRE));
        result = status == 0 ? 0 : fail(status);
    }
    kvt_event_close(event);
    return result;
}

}  // namespace

int ioctlsocket_impl(SOCKET s, long cmd, u_long* argp) {
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    return control(*record, static_cast<uint32_t>(cmd), argp);
}

int WSAIoctl_impl(SOCKET s, DWORD code, void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned,
                  LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine) {
    // Completion routines are refused for every control code.
    if (routine != nullptr) return fail(WSAEOPNOTSUPP);
    SocketPtr record = socket_for(s);
    if (record == nullptr) return SOCKET_ERROR;
    // Zeroed first, so every later failure leaves zero bytes returned.
    if (returned != nullptr) *returned = 0;
    if (code == WS_SIO_ADDRESS_LIST_CHANGE) {
        return overlapped != nullptr ? start_address_change(*record, overlapped)
                                     : wait_address_change(*record);
    }
    u_long argument = 0;
    if (code == WS_FIONBIO) {
        // The input must hold a whole u_long. It is copied out rather than dereferenced, so the
        // buffer need not be aligned.
        if (in == nullptr || in_size < sizeof argument) return fail(WSAEFAULT);
        std::memcpy(&argument, in, sizeof argument);
        return control(*record, code, &argument);
    }
    if (code == WS_FIONREAD) {
        if (out == nullptr || out_size < sizeof argument) return fail(WSAEFAULT);
        if (control(*record, code, &argument) != 0) return SOCKET_ERROR;
        std::memcpy(out, &argument, sizeof argument);
        if (returned != nullptr) *returned = sizeof argument;
        return 0;
    }
    return fail(WSAEOPNOTSUPP);
}

}  // namespace kvt::ws2
