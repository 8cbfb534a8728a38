// The owner of the process's device connections. It holds the whole state of
// every open connection, so that a connection's life can be read in one place:
//   - its handle (the socket), the key of its state;
//   - the registration it was opened through (by the registration's identity,
//     which is never handed out again, while a registration handle is);
//   - the device password its log-ins use (the entry of the device name it
//     was opened by, when that name had a password then; a later connection
//     opened by the same name takes the use over).
// adopt() sets the state up once NetCall has connected. Every end of a
// connection takes its state out of the owner first (from then on the handle
// answers for no registration and no password) and then shuts the socket
// down and closes it, in one place (finish()):
//   - NetHangup: closes the one connection;
//   - KLTCP_Hangup, a failed transfer, a command that gives up: the same,
//     after telling the network access library (Ether_ConnectionClosed), so
//     that it forgets its session before the socket goes;
//   - KLTCP_UnRegisterFromNet: every connection of the registration, without
//     telling anybody;
//   - the library's end: every connection, without telling anybody.
//
// Locks: the owner's mutex guards the states. It is taken before the
// network manager's mutex A (adopt asks whether the registration exists)
// and before the password table's mutex, never while holding either, and no
// socket is closed and nobody is called back while it is held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "connection/connection_closer.h"
#include "connection/connection_io.h"
#include "connection/connection_passwords.h"
#include "connection/password_table.h"
#include "lifecycle/device_link.h"
#include "net/net_manager.h"

namespace kltcp {

inline constexpr const char* ConnectionClosedFunctionName = "Ether_ConnectionClosed";

class ConnectionOwner final : public ConnectionCloser, public ConnectionPasswords {
  public:
    enum class Notify : bool {
        Nobody,
        NetworkAccess,  // Ether_ConnectionClosed first
    };

    ConnectionOwner(DeviceLink& link, PasswordTable& passwords) : link_(link), passwords_(passwords) {}

    // The process's owner, over the process's device link and password table
    // (which outlive it in the same way).
    static ConnectionOwner& instance();

    // A connected socket of NetCall becomes a connection of `registration`
    // whose log-ins use the password of `deviceName`: 0, KLTCP_ERR_NOTSOCK
    // for no socket, or KLTCP_ERR_NOREG when there is no such registration
    // (the caller still owns the socket then).
    std::int32_t adopt(RegistrationHandle registration, ConnectionHandle connection, std::string_view deviceName);

    // NetHangup (Notify::Nobody) and KLTCP_Hangup (Notify::NetworkAccess): the
    // socket library's start-up failure code, else 0, also when the owner
    // does not hold the connection (then nothing is closed).
    std::int32_t close(ConnectionHandle connection, Notify notify);

    // A transfer on the connection failed: closed as KLTCP_Hangup does.
    void closeFailed(ConnectionHandle connection) override { close(connection, Notify::NetworkAccess); }

    // KLTCP_UnRegisterFromNet: the registration goes, and every connection
    // opened through it is closed. 0 (also for an unknown handle), or the
    // socket library's start-up failure code.
    std::int32_t unregister(RegistrationHandle registration);

    // The library's end: every connection is closed.
    void closeAll();

    std::optional<std::string> passwordFor(ConnectionHandle connection) override;

    // Sends and receives whose failures close the connection through this
    // owner. Made for each use, so that nothing keeps the socket binding that
    // the library's end frees; after the end the link hands out an inert one.
    ConnectionIo io();

  private:
    // What belongs to one open connection besides its handle.
    struct ConnectionState {
        RegistrationId registration = 0;
        std::optional<PasswordUse> password;
    };

    // Takes the states of the connections that `ends` picks out of the owner.
    std::vector<ConnectionHandle> takeOut(const std::function<bool(ConnectionHandle, const ConnectionState&)>& ends);
    // The last step of every end: the socket is shut down for both directions
    // and closed (its state is already gone).
    void finish(const std::vector<ConnectionHandle>& connections);

    DeviceLink& link_;
    PasswordTable& passwords_;
    std::mutex mutex_;  // guards connections_ (see Locks above)
    std::map<ConnectionHandle, ConnectionState> connections_;
};

// Calls Ether_ConnectionClosed with the handle when a loaded library of the
// process exports it. Looked up on every call: the network access library may
// be loaded or unloaded at any time.
void notifyConnectionClosed(ConnectionHandle connection);

}  // namespace kltcp
