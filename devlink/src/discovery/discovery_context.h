// The process-wide objects of discovery, created at first use: the name
// resolver with its file beside the library, the conflict report of the last
// search, the search sequence number and the host-name lookup. The lookups
// that connections make (NetCall) use the same objects.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "discovery/host_name_lookup.h"
#include "discovery/ip_conflict.h"
#include "discovery/status_lookup.h"
#include "net/net_manager.h"
#include "resolver/name_resolver.h"

namespace kltcp {

class Discovery {
  public:
    static Discovery& instance();

    NameResolver& resolver();
    ConflictReport& conflicts() { return conflicts_; }
    // The sequence number of a new search; the first search of the process gets 1.
    std::uint16_t nextSearchSequence() { return static_cast<std::uint16_t>(++searchSequence_); }

    NetManager& net();
    Clock& clock() { return systemClock(); }
    HostNameLookup& hostNames();
    // Host-name resolution with the rule for slow lookups.
    std::optional<std::uint32_t> resolveHost(const std::string& name);
    StatusLookup statusLookup() { return StatusLookup(net(), clock(), resolver(), hostNames()); }

  private:
    Discovery() = default;

    std::once_flag resolverOnce_;
    std::unique_ptr<NameResolver> resolver_;
    std::once_flag hostNamesOnce_;
    std::unique_ptr<HostNameLookup> hostNames_;
    ConflictReport conflicts_;
    std::atomic<std::uint16_t> searchSequence_{0};
};

// The resolver file's path: "NETCLNTS.INI" in the folder of this library;
// empty when that folder cannot be told.
std::string resolverFilePath();

}  // namespace kltcp
