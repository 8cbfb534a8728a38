// The owner of the process's device connections: every step that changes what
// belongs to an open connection runs through here, so its whole life can be
// read in one place.
//
// A connection's state is its handle (the socket), the registration that holds
// it (which closes it when the registration goes) and the device name whose
// password a log-in on it uses (the password table). adopt() sets all of it up
// once NetCall has connected; close() takes all of it down, in this order:
//   1 the network access library is told (Ether_ConnectionClosed), when the
//     close asks for it, so that it forgets its session before the socket goes;
//   2 the registration that holds the connection shuts it down and closes it;
//   3 no password answers for the handle any more, so a later connection that
//     gets the same handle never meets this one's password.
// NetHangup closes without step 1; KLTCP_Hangup, a failed transfer and a
// command that gives up close with it.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/connection_closer.h"
#include "connection/connection_io.h"
#include "connection/password_table.h"
#include "lifecycle/device_link.h"
#include "net/net_manager.h"

namespace kltcp {

inline constexpr const char* ConnectionClosedFunctionName = "Ether_ConnectionClosed";

class ConnectionOwner final : public ConnectionCloser {
  public:
    enum class Notify : bool {
        Nobody,
        NetworkAccess,  // Ether_ConnectionClosed first
    };

    ConnectionOwner(DeviceLink& link, PasswordTable& passwords) : link_(link), passwords_(passwords) {}

    // The process's owner, over the process's device link and password table
    // (which outlive it in the same way).
    static ConnectionOwner& instance();

    // A connected socket of NetCall becomes a connection: the registration
    // holds it and the password of `deviceName` goes with it. 0, or the
    // failure of the attach (the caller still owns the socket then).
    std::int32_t adopt(RegistrationHandle registration, ConnectionHandle connection, std::string_view deviceName);

    // NetHangup (Notify::Nobody) and KLTCP_Hangup (Notify::NetworkAccess): the
    // socket library's start-up failure code, else 0, also when no
    // registration held the connection.
    std::int32_t close(ConnectionHandle connection, Notify notify);

    // A transfer on the connection failed: closed as KLTCP_Hangup does.
    void closeFailed(ConnectionHandle connection) override { close(connection, Notify::NetworkAccess); }

    // Sends and receives whose failures close the connection through this
    // owner. Made for each use, so that nothing keeps the socket binding that
    // the library's end frees; after the end the link hands out an inert one.
    ConnectionIo io();

  private:
    DeviceLink& link_;
    PasswordTable& passwords_;
};

// Calls Ether_ConnectionClosed with the handle when a loaded library of the
// process exports it. Looked up on every call: the network access library may
// be loaded or unloaded at any time.
void notifyConnectionClosed(ConnectionHandle connection);

}  // namespace kltcp
