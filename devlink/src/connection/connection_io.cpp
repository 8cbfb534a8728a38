/*
 * Moves bytes over a device connection through the injected SocketBinding, using the clock to pace
 * sends and time receives. send and sendBuffers loop until every byte has left. receive makes one
 * socket call: an overlapped receive awaited on an event when there is a time-out, otherwise a
 * blocking recv. receiveExact and receivePieces repeat receive until the full length has arrived.
 * Each failure path hands the connection to the closer, through fail or failWith, before returning
 * its status.
 */
#include "connection/connection_io.h"

#include <kltcp20_status.h>
#include <kvt/platform.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "base/timeouts.h"
#include "connection/connection_settings.h"

namespace kltcp {
namespace {

// The auto-reset event of one overlapped receive, closed on every path.
class ReceiveEvent {
  public:
    // A failed create leaves event_ null; receiveWithTimeout then returns KLTCP_ERR_NOMEM, and the
    // destructor skips the close.
    ReceiveEvent() : event_(kvt_event_create(0, 0)) {}
    ~ReceiveEvent() {
        if (event_ != nullptr) kvt_event_close(event_);
    }
    // Copying is deleted so that exactly one object closes the event.
    ReceiveEvent(const ReceiveEvent&) = delete;
    ReceiveEvent& operator=(const ReceiveEvent&) = delete;

    kvt_event_t get() const { return event_; }

  private:
    kvt_event_t event_;
};

// This caps a blocking receive to what recv's int length can hold; receivePieces asks again for
// the rest.
constexpr std::uint32_t LargestSocketLength = std::numeric_limits<int>::max();

}  // namespace

std::int32_t ConnectionIo::fail(ConnectionHandle connection, std::int32_t status) {
    closer_.closeFailed(connection);
    return status;
}

std::int32_t ConnectionIo::failWith(ConnectionHandle connection, int error) {
    return fail(connection, KLTCP_SOCKET_ERROR(error));
}

std::int32_t ConnectionIo::send(ConnectionHandle connection, const void* data, std::uint32_t length) {
    // A zero length succeeds even with null data; only a non-empty send checks the pointer.
    if (length == 0) return KLTCP_OK;
    if (data == nullptr) return KLTCP_ERR_NULLARG;
    const auto* next = static_cast<const char*>(data);
    std::uint32_t left = length;
    while (left > 0) {
        cooperationPause(clock_);
        // 10000 bytes leave as 4096, 4096 and 1808, each after a cooperation pause.
        const int piece = static_cast<int>(std::min(left, SendPieceBytes));
        const int sent = sockets_.send(connection, next, piece, 0);
        if (sent == SOCKET_ERROR) {
            const int error = sockets_.WSAGetLastError();
            // A time-out keeps its own status, and any other error maps through
            // KLTCP_SOCKET_ERROR; both close the connection.
            return error == WSAETIMEDOUT ? fail(connection, KLTCP_ERR_TIMEOUT) : failWith(connection, error);
        }
        // A blocking send takes at least one byte; anything else would loop for ever.
        if (sent <= 0 || sent > piece) return fail(connection, KLTCP_ERR_CLOSED);
        next += sent;
        left -= static_cast<std::uint32_t>(sent);
    }
    return KLTCP_OK;
}

std::int32_t ConnectionIo::sendBuffers(ConnectionHandle connection, std::uint32_t count,
                                       const WSABUF* buffers) {
    if (count == 0) return KLTCP_OK;
    if (buffers == nullptr) return KLTCP_ERR_NULLARG;
    // A copy of the list, so that the part not sent yet can be sent again.
    std::vector<WSABUF> rest(buffers, buffers + count);
    std::size_t first = 0;
    for (;;) {
        while (first < rest.size() && rest[first].len == 0) ++first;
        // When every buffer has been emptied, or all were empty from the start, everything has
        // been sent.
        if (first == rest.size()) return KLTCP_OK;
        DWORD sent = 0;
        if (sockets_.WSASend(connection, rest.data() + first, static_cast<DWORD>(rest.size() - first), &sent,
                             DWORD{0}, static_cast<LPWSAOVERLAPPED>(nullptr),
                             static_cast<LPWSAOVERLAPPED_COMPLETION_ROUTINE>(nullptr)) != 0) {
            const int error = sockets_.WSAGetLastError();
            return error == WSAETIMEDOUT ? fail(connection, KLTCP_ERR_TIMEOUT) : failWith(connection, error);
        }
        // A blocking send that took nothing would loop for ever.
        if (sent == 0) return fail(connection, KLTCP_ERR_CLOSED);
        // Only part went out (a signal, a full buffer): skip what did and go on.
        for (DWORD left = sent; left > 0 && first < rest.size();) {
            // With buffers of 10 and 20 bytes and 15 bytes sent, the first buffer is consumed and
            // the second is advanced by 5, keeping 15 bytes.
            const DWORD taken = std::min(left, rest[first].len);
            rest[first].buf += taken;
            rest[first].len -= taken;
            left -= taken;
            if (rest[first].len == 0) ++first;
        }
    }
}

std::int32_t ConnectionIo::receive(ConnectionHandle connection, void* buffer, std::uint32_t length,
                                   std::uint32_t* received, std::uint32_t timeoutMs) {
    // A zero length returns at once and leaves *received untouched.
    if (length == 0) return KLTCP_OK;
    if (buffer == nullptr || received == nullptr) return KLTCP_ERR_NULLARG;
    *received = 0;
    // Only a nonzero time-out takes the overlapped path, and it is capped by cappedTimeout first.
    return timeoutMs > 0 ? receiveWithTimeout(connection, buffer, length, received, cappedTimeout(timeoutMs))
                         : receiveBlocking(connection, buffer, length, received);
}

std::int32_t ConnectionIo::receiveWithTimeout(ConnectionHandle connection, void* buffer, std::uint32_t length,
                                              std::uint32_t* received, std::uint32_t timeoutMs) {
    ReceiveEvent event;
    if (event.get() == nullptr) return KLTCP_ERR_NOMEM;
    WSAOVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    WSABUF piece{length, static_cast<char*>(buffer)};
    DWORD count = 0;
    DWORD flags = 0;
    // A zero return means the receive finished at once and count already holds the bytes;
    // WSA_IO_PENDING means it runs on and is awaited.
    if (sockets_.WSARecv(connection, &piece, DWORD{1}, &count, &flags, &overlapped,
                         static_cast<LPWSAOVERLAPPED_COMPLETION_ROUTINE>(nullptr)) != 0) {
        const int error = sockets_.WSAGetLastError();
        if (error != WSA_IO_PENDING) return failWith(connection, error);
        // Any wait result other than the signalled event, whether a time-out or a wait failure, is
        // handled as a time-out.
        if (kvt_event_wait(event.get(), timeoutMs) != KVT_WAIT_OBJECT_0) {
            closer_.closeFailed(connection);
            // The receive must not outlive this call: it refers to the caller's
            // buffer and to `overlapped`. Closing the socket ends it at once;
            // the hang-up has done so unless no registration held the socket.
            if (!sockets_.WSAGetOverlappedResult(connection, &overlapped, &count, BOOL{0}, &flags) &&
                sockets_.WSAGetLastError() == WSA_IO_INCOMPLETE) {
                sockets_.closesocket(connection);
            }
            return KLTCP_ERR_TIMEOUT;
        }
        // The result is asked for without waiting, because the signalled event means the receive
        // has completed.
        if (!sockets_.WSAGetOverlappedResult(connection, &overlapped, &count, BOOL{0}, &flags)) {
            const int failure = sockets_.WSAGetLastError();
            // An aborted receive means the socket was closed under it.
            return failure == WSA_OPERATION_ABORTED ? fail(connection, KLTCP_ERR_CLOSED)
                                                    : failWith(connection, failure);
        }
    }
    // A completed receive with zero bytes means the device closed the stream.
    if (count == 0) return fail(connection, KLTCP_ERR_EMPTYREAD);
    *received = count;
    return KLTCP_OK;
}

std::int32_t ConnectionIo::receiveBlocking(ConnectionHandle connection, void* buffer, std::uint32_t length,
                                           std::uint32_t* received) {
    const int got = sockets_.recv(connection, static_cast<char*>(buffer),
                                  static_cast<int>(std::min(length, LargestSocketLength)), 0);
    if (got == SOCKET_ERROR) return failWith(connection, sockets_.WSAGetLastError());
    // recv returning 0 is an orderly close by the device.
    if (got <= 0) return fail(connection, KLTCP_ERR_CLOSED);
    *received = static_cast<std::uint32_t>(got);
    return KLTCP_OK;
}

std::int32_t ConnectionIo::receiveExact(ConnectionHandle connection, void* buffer, std::uint32_t length,
                                        std::uint32_t timeoutMs) {
    // A single piece as long as the whole transfer means one deadline covers every byte.
    return receivePieces(connection, buffer, length, length, timeoutMs);
}

std::int32_t ConnectionIo::receivePieces(ConnectionHandle connection, void* buffer, std::uint32_t length,
                                         std::uint32_t pieceBytes, std::uint32_t timeoutMs) {
    if (length == 0) return KLTCP_OK;
    // A zero piece size could never complete a piece, so it is refused before any receive.
    if (pieceBytes == 0) return KLTCP_ERR_RANGE;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    std::uint32_t pieceEnd = std::min(length, pieceBytes);  // where the awaited piece ends
    // The deadline starts before the first receive and restarts each time the awaited piece is
    // complete.
    Deadline piece(clock_, timeoutMs);
    for (;;) {
        const std::uint32_t remaining = piece.remaining();
        // The check comes before each receive, so an expired piece ends in the time-out below
        // rather than in a receive with 0 ms, which would block.
        if (remaining == 0) break;
        std::uint32_t got = 0;
        // Each call asks for everything still missing, so one receive may fill several pieces.
        if (const std::int32_t status = receive(connection, bytes + done, length - done, &got, remaining);
            status != KLTCP_OK) {
            return status;
        }
        done += got;
        if (done == length) return KLTCP_OK;
        if (done >= pieceEnd) {
            // The awaited piece is complete: the next one gets its own time.
            while (pieceEnd <= done) pieceEnd += std::min(length - pieceEnd, pieceBytes);
            piece.restart();
        }
    }
    // Only an expired deadline reaches here, and the connection is closed like after any other
    // failure.
    return fail(connection, KLTCP_ERR_TIMEOUT);
}

}  // namespace kltcp
