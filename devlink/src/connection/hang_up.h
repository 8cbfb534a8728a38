// Closing connections: NetHangup closes a connection that a registration
// holds; KLTCP_Hangup first tells the network access library (when it is
// loaded in the process) through its Ether_ConnectionClosed, so that it
// forgets the session before the socket goes.
#pragma once

#include <cstdint>

#include "connection/connection_closer.h"
#include "net/net_manager.h"

namespace kltcp {

inline constexpr const char* ConnectionClosedFunctionName = "Ether_ConnectionClosed";

// Calls Ether_ConnectionClosed with the handle when a loaded library of the
// process exports it. Looked up on every call: the network access library
// may be loaded or unloaded at any time.
void notifyConnectionClosed(ConnectionHandle connection);

// NetHangup: starts the socket library if needed (its failure code is
// returned), then shuts down and closes the connection when a registration
// holds it; 0 also when none does.
std::int32_t hangUp(ConnectionHandle connection);
// KLTCP_Hangup: notifyConnectionClosed, then hangUp.
std::int32_t hangUpNotifying(ConnectionHandle connection);

// The library's closer of failed connections (as KLTCP_Hangup).
class NotifyingCloser final : public ConnectionCloser {
  public:
    void closeFailed(ConnectionHandle connection) override { hangUpNotifying(connection); }
};

}  // namespace kltcp
