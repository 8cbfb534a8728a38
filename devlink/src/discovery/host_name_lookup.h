// Host-name resolution for the name lookups, with the rule for slow
// resolvers: once a lookup has failed after more than 10 s, every later lookup
// of the process fails at once, so that a PC without a reachable name server
// does not wait that long for every device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "resolver/name_resolver.h"
#include "socket/socket_binding.h"

namespace kltcp {

// The platform's host-name lookup.
class HostNameLookup {
  public:
    virtual ~HostNameLookup() = default;
    // The first IPv4 address of `name` (network order), or nothing.
    virtual std::optional<std::uint32_t> addressOf(const std::string& name) = 0;
};

// The lookup through the socket library's gethostbyname.
class SocketHostNameLookup final : public HostNameLookup {
  public:
    explicit SocketHostNameLookup(SocketBinding& sockets) : sockets_(sockets) {}
    std::optional<std::uint32_t> addressOf(const std::string& name) override;

  private:
    SocketBinding& sockets_;
};

inline constexpr std::uint32_t SlowHostLookupMs = 10000;

// Looks `name` up unless lookups were found slow; notes a slow failure in `resolver`.
std::optional<std::uint32_t> resolveHostName(HostNameLookup& lookup, Clock& clock, NameResolver& resolver,
                                             const std::string& name);

}  // namespace kltcp
