// Opening a TCP connection to a device by name (NetCall).
//
// The address is searched in this order, each address found being tried with
// a connect until one succeeds:
//   1 the last known address of the name in the name resolver
//   2 the name's alias, when it is an address text
//   3 the host-name resolution of the alias, when it is not
//   4 the host-name resolution of the name (an address text resolves to itself)
//   5 the administrative status broadcast by name over the registration
// A last known address that no longer connects is deleted from the resolver;
// for names with an alias, a connect by another source stores the new one.
//
// Addresses that the resolver remembers (sources 1 to 3) may by now belong to
// another device: before a connect, the address is asked for its status. When
// a device of another name answers there, that address is kept only as a
// fallback (right for a renamed device, found by its old name) while the
// later sources look for the device that carries the name; once there is a
// fallback, a later address is taken only when the named device answers
// there. The fallback is connected only when no source finds the named
// device. An address where nothing answers the status request is connected
// as before (while there is no fallback): the name check never keeps a call
// from a device that does not answer datagrams.
#pragma once

#include <kvt/winsock.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "discovery/status_query.h"
#include "net/net_manager.h"
#include "resolver/name_resolver.h"
#include "socket/socket_binding.h"

namespace kltcp {

inline constexpr std::uint32_t SendBufferBytes = 4096;
inline constexpr std::uint32_t ConnectionReceiveTimeoutMs = 120000;

struct CallServices {
    SocketBinding& sockets;
    NameResolver& resolver;
    // Host-name resolution (with the rule for slow lookups): network order.
    std::function<std::optional<std::uint32_t>(const std::string& name)> resolveHost;
    // The address (network order) of the device that answers the
    // administrative status broadcast for `name`.
    std::function<std::optional<std::uint32_t>(RegistrationHandle registration, const std::string& name)>
        adminAddress;
    // What answers a status request at `addressNet` (network order): the
    // device `name`, another device, or nothing.
    std::function<NameCheck(RegistrationHandle registration, std::uint32_t addressNet, const std::string& name)>
        checkName;
    // Hands a connected socket over as a connection of `registration` whose
    // log-ins use the password of `name`: 0, or the failure (the socket is
    // still the caller's then).
    std::function<std::int32_t(RegistrationHandle registration, ConnectionHandle connection,
                               const std::string& name)>
        adopt;
    // The send time-out of the new connection, which also bounds each connect.
    std::uint32_t sendTimeoutMs;
};

class DeviceCaller {
  public:
    explicit DeviceCaller(CallServices services) : services_(std::move(services)) {}

    // NetCall. *connection is NoConnection unless 0 is returned.
    std::int32_t call(RegistrationHandle registration, const char* deviceName, const char* portText,
                      ConnectionHandle* connection);

  private:
    struct Search;

    // A TCP socket with the connection options set, or INVALID_SOCKET with `status`.
    SOCKET openSocket(std::int32_t& status);
    bool setOption(SOCKET socket, int level, int option, std::uint32_t value);
    // Tries the sources in turn; true once a connect succeeded.
    bool searchAndConnect(RegistrationHandle registration, const std::string& name, Search& search);
    bool tryConnect(Search& search, std::optional<std::uint32_t> addressNet);
    // A remembered address (or, once there is a fallback, any address that
    // does not carry the name itself): connected after its name check.
    bool tryChecked(RegistrationHandle registration, const std::string& name, Search& search,
                    std::optional<std::uint32_t> addressNet);

    CallServices services_;
};

}  // namespace kltcp
