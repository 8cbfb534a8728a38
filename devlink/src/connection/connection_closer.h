// How a connection is closed after a failed transfer. The library's own
// closer is the connection owner (connection_owner.h), which tells the network
// access library first (Ether_ConnectionClosed) and then closes the
// connection like NetHangup; tests hand in their own.
#pragma once

#include "net/net_manager.h"

namespace kltcp {

class ConnectionCloser {
  public:
    virtual ~ConnectionCloser() = default;
    virtual void closeFailed(ConnectionHandle connection) = 0;
};

}  // namespace kltcp
