// The name resolver: what the PC remembers about device names, kept in the
// resolver file "NETCLNTS.INI" beside the library. One section per device
// name (its own name, as it answers), with the name a caller used for it
// ("alias": a host name or an address text) and the address it last answered
// from ("lastknownip").
//
// Every use reads the file afresh; every update rewrites it whole while it is
// locked against the other processes. After a caller hands in resolver data
// (takeOverText) the resolver is memory-only for the rest of the process: the
// file is neither read nor written again.
//
// One mutex guards the profile, so threads of one process may share it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <kvt/common/ini_profile.h>

#include "base/clock.h"
#include "resolver/resolver_file.h"
#include "resolver/resolver_text.h"

namespace kltcp {

inline constexpr std::string_view ResolverFileName = "NETCLNTS.INI";

class NameResolver {
  public:
    // `filePath` empty: there is no file, the resolver lives in memory only.
    NameResolver(std::string filePath, Clock& clock);

    ResolverEntry entryOf(std::string_view name);
    // Stores alias and last known address of `name`.
    void remember(std::string_view name, std::string_view alias, std::string_view lastKnownIp);
    // Replaces the last known address of `name`, only when the name has a
    // non-empty alias; the file is saved only when the address changed.
    void updateLastKnownIp(std::string_view name, std::string_view lastKnownIp);
    // Deletes a stale last known address of `name`.
    void forgetLastKnownIp(std::string_view name);
    // Deletes the section of `name`; true when it existed.
    bool deleteDevice(std::string_view name);

    // The resolver text of `name` (empty without an alias).
    std::string resolverText(std::string_view name);
    // Switches to memory-only and takes over the entry of `name` from a
    // resolver text: alias and last known address as the text has them, or the
    // section deleted when the text has no alias for the name.
    void takeOverText(std::string_view name, std::string_view text);

    bool memoryOnly() const;
    const std::string& filePath() const { return file_.path(); }

    // Host-name lookups were found slow: every later one fails at once.
    bool hostLookupSlow() const { return hostLookupSlow_.load(); }
    void noteHostLookupSlow() { hostLookupSlow_.store(true); }

  private:
    // Loads the profile for reading (from the file unless memory-only).
    void loadForReading();
    // Loads the profile for an update, lets `change` work on it and saves
    // when `change` reports a change.
    void update(const std::function<bool(kvt::IniProfile&)>& change);
    ResolverEntry entryLocked(std::string_view name) const;

    mutable std::mutex mutex_;
    kvt::IniProfile profile_;
    ResolverFile file_;
    bool memoryOnly_;
    std::atomic<bool> hostLookupSlow_{false};
};

}  // namespace kltcp
