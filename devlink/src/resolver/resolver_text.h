// The keys of the name resolver file and the resolver text: one device's
// entry in the file's own form, as callers keep it elsewhere and hand it back.
//
//   [name]            CR LF
//   alias=<alias>     CR LF
//   lastknownip=<ip>  CR LF   (only when an address is stored)
#pragma once

#include <string>
#include <string_view>

namespace kltcp {

inline constexpr std::string_view ResolverAliasKey = "alias";
inline constexpr std::string_view ResolverLastKnownIpKey = "lastknownip";

// What the resolver knows of one device name; empty texts where nothing is stored.
struct ResolverEntry {
    std::string alias;
    std::string lastKnownIp;

    bool operator==(const ResolverEntry&) const = default;
};

// The resolver text of `name`; empty when the entry has no alias.
std::string formatResolverText(std::string_view name, const ResolverEntry& entry);
// The entry of `name` in a resolver text (any profile text is read).
ResolverEntry parseResolverText(std::string_view name, std::string_view text);

}  // namespace kltcp
