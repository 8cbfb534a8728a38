// The status of one device by name: the name is turned into addresses from
// several sources in turn, and each address is asked for the device's status
// until a device answers. What was learnt is kept in the name resolver.
//
// Sources, in this order:
//   1 the name is itself an address text (then no other source is tried)
//   2 the last known address of the name
//   3 the name's alias, when it is an address text
//   4 the host-name resolution of the alias, when it is not
//   5 the host-name resolution of the name (answers matched by address only)
//   6 the administrative status broadcast by name
// Sources 2 to 4 and 6 accept an answer by name or by address. An answer of
// sources 2 to 4 from a device of another name is kept only as a fallback:
// a later source that finds the device with the name asked for wins, and
// the fallback is taken only when none does (a renamed device).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/admin_datagram.h"
#include "base/clock.h"
#include "discovery/host_name_lookup.h"
#include "discovery/status_query.h"
#include "net/net_manager.h"
#include "resolver/name_resolver.h"

namespace kltcp {

enum class ResolveSource : std::uint32_t {
    None = 0,
    AddressText = 1,
    LastKnownAddress = 2,
    AliasAddress = 3,
    AliasHostName = 4,
    NameHostName = 5,
    AdminBroadcast = 6,
};

struct StatusLimits {
    static constexpr std::uint32_t MaxTimeoutMs = 60000;
    static constexpr std::uint32_t MaxAttempts = 20;
    static constexpr std::uint64_t MaxTotalMs = 60000;
};

// KLTCP_ERR_ARG when the attempts or their time-outs are out of the limits.
std::int32_t checkStatusAttempts(const Attempts& attempts);

struct DeviceStatus {
    std::array<std::uint8_t, StatusRecordSize> record{};
    std::uint32_t addressNet = 0;
    ResolveSource source = ResolveSource::None;
};

class StatusLookup {
  public:
    StatusLookup(NetManager& net, Clock& clock, NameResolver& resolver, HostNameLookup& hostNames)
        : net_(net), clock_(clock), resolver_(resolver), hostNames_(hostNames) {}

    // The status of the device `name` (already cut at its first blank): 0, the
    // failure of an address-text query, or KLTCP_ERR_UNRESOLVED when no source
    // led to an answer.
    std::int32_t getStatus(RegistrationHandle registration, const std::string& name, const Attempts& attempts,
                           DeviceStatus& status);

  private:
    std::int32_t query(RegistrationHandle registration, const std::string& name, const Attempts& attempts,
                       std::uint32_t addressNet, AnswerMatch match, DeviceStatus& status);
    bool tryNamedSources(RegistrationHandle registration, const std::string& name, const Attempts& attempts,
                         const ResolverEntry& entry, DeviceStatus& status);
    std::optional<std::uint32_t> resolveHost(const std::string& name);
    // Whether the answer names the device asked for, compared as the status
    // query compares names.
    static bool carriesName(const DeviceStatus& status, const std::string& name);
    // Ends the record's name at its byte 16 and keeps what the answer taught
    // about the name in the resolver.
    void remember(const std::string& name, const ResolverEntry& entry, DeviceStatus& status);

    NetManager& net_;
    Clock& clock_;
    NameResolver& resolver_;
    HostNameLookup& hostNames_;
};

}  // namespace kltcp
