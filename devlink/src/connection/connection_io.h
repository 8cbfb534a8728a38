// Sending and receiving on a device connection (NetSend, NetReceive, ...).
//
// Every failure of a transfer closes the connection through the closer before
// the error is returned, so a caller never uses a broken stream again. No
// lock is taken: one connection is used by one thread at a time.
#pragma once

#include <kvt/winsock.h>

#include <cstdint>

#include "base/clock.h"
#include "connection/connection_closer.h"
#include "net/net_manager.h"
#include "socket/socket_binding.h"

namespace kltcp {

// Sends leave in pieces of at most this many bytes (also the send buffer size).
inline constexpr std::uint32_t SendPieceBytes = 4096;

class ConnectionIo {
  public:
    ConnectionIo(SocketBinding& sockets, ConnectionCloser& closer, Clock& clock)
        : sockets_(sockets), closer_(closer), clock_(clock) {}

    // All `length` bytes, in pieces of SendPieceBytes with the cooperation
    // pause before each. A send time-out gives KLTCP_ERR_TIMEOUT.
    std::int32_t send(ConnectionHandle connection, const void* data, std::uint32_t length);
    // One gather send of all buffers.
    std::int32_t sendBuffers(ConnectionHandle connection, std::uint32_t count, const WSABUF* buffers);
    // At most `length` bytes, once. `timeoutMs` 0 blocks (bounded by the
    // connection's receive time-out); otherwise KLTCP_ERR_TIMEOUT when
    // nothing arrives in time and KLTCP_ERR_EMPTYREAD when the receive ends
    // without bytes (the device closed the connection).
    std::int32_t receive(ConnectionHandle connection, void* buffer, std::uint32_t length,
                         std::uint32_t* received, std::uint32_t timeoutMs);
    // Exactly `length` bytes before `timeoutMs` has passed (KLTCP_ERR_TIMEOUT).
    std::int32_t receiveExact(ConnectionHandle connection, void* buffer, std::uint32_t length,
                              std::uint32_t timeoutMs);
    // Exactly `length` bytes in pieces of `pieceBytes`, each piece within
    // `timeoutMs` of the end of the piece before (KLTCP_ERR_TIMEOUT). Each
    // socket call takes whatever of the answer has arrived, across piece
    // borders: a large block costs a few calls, not one per piece.
    std::int32_t receivePieces(ConnectionHandle connection, void* buffer, std::uint32_t length,
                               std::uint32_t pieceBytes, std::uint32_t timeoutMs);

  private:
    std::int32_t receiveWithTimeout(ConnectionHandle connection, void* buffer, std::uint32_t length,
                                    std::uint32_t* received, std::uint32_t timeoutMs);
    std::int32_t receiveBlocking(ConnectionHandle connection, void* buffer, std::uint32_t length,
                                 std::uint32_t* received);
    // Closes the connection and returns the status of socket error `error`.
    std::int32_t failWith(ConnectionHandle connection, int error);
    std::int32_t fail(ConnectionHandle connection, std::int32_t status);

    SocketBinding& sockets_;
    ConnectionCloser& closer_;
    Clock& clock_;
};

}  // namespace kltcp
