// Where a log-in finds the password of a connection: the connection owner,
// which keeps, with each open connection, the device password it uses.
#pragma once

#include <optional>
#include <string>

#include "net/net_manager.h"

namespace kltcp {

class ConnectionPasswords {
  public:
    virtual ~ConnectionPasswords() = default;
    // The password for a log-in on `connection` (the empty text for an entry
    // without one); nothing when the connection uses none. The caller wipes
    // the copy after use.
    virtual std::optional<std::string> passwordFor(ConnectionHandle connection) = 0;
};

}  // namespace kltcp
