/*
 * Adapts the command link to one connection handle. Transfers are forwarded to the process's
 * connection functions, which are fetched once at construction, while closing goes through the
 * ConnectionOwner singleton. The time-out and the clock come from the process-wide settings rather
 * than from the handle.
 */
#include "commands/connection_link.h"

#include "connection/connection_context.h"
#include "connection/connection_settings.h"
#include "connection/connection_owner.h"

namespace kltcp {

ConnectionLink::ConnectionLink(ConnectionHandle connection) : connection_(connection), io_(connectionIo()) {}

std::int32_t ConnectionLink::send(const void* data, std::uint32_t length) {
    return io_.send(connection_, data, length);
}

std::int32_t ConnectionLink::receiveExact(void* buffer, std::uint32_t length, std::uint32_t timeoutMs) {
    return io_.receiveExact(connection_, buffer, length, timeoutMs);
}

std::int32_t ConnectionLink::receivePieces(void* buffer, std::uint32_t length, std::uint32_t pieceBytes,
                                           std::uint32_t timeoutMs) {
    return io_.receivePieces(connection_, buffer, length, pieceBytes, timeoutMs);
}

void ConnectionLink::abandon() {
    // The close is reported with the NetworkAccess notification.
    ConnectionOwner::instance().close(connection_, ConnectionOwner::Notify::NetworkAccess);
}

std::uint32_t ConnectionLink::responseTimeout() {
    // The namespace qualification calls the free setting function; unqualified, the name would
    // resolve to this member and recurse.
    return kltcp::responseTimeout();
}

Clock& ConnectionLink::clock() {
    return systemClock();
}

}  // namespace kltcp
