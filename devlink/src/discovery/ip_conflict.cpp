/*
 * Checks each answer against the pairs seen earlier in the same search, in order of arrival. The
 * first entry sharing the answer's address or name decides the result. `ConflictReport` keeps only
 * the last conflict, under a mutex.
 */
#include "discovery/ip_conflict.h"

namespace kltcp {

std::optional<IpConflictInfo> IpConflictTable::check(std::string_view name, std::uint32_t addressNet) {
    for (const ConflictEntry& entry : entries_) {
        const bool sameName = entry.name == name;
        // Within one entry the address is checked first. With entries ("A",1) then ("B",2),
        // `check("B",1)` stops at ("A",1) and reports `SameAddressOtherName`.
        if (entry.addressNet == addressNet) {
            if (sameName) return std::nullopt;
            return IpConflictInfo{ConflictKind::SameAddressOtherName, {std::string(name), addressNet}, entry};
        }
        if (sameName) {
            return IpConflictInfo{ConflictKind::SameNameOtherAddress, {std::string(name), addressNet}, entry};
        }
    }
    // Only answers without any conflict are added, so a conflicting pair never becomes a known
    // entry.
    entries_.push_back({std::string(name), addressNet});
    return std::nullopt;
}

void ConflictReport::clear() {
    std::lock_guard lock(mutex_);
    info_ = {};
}

void ConflictReport::record(const IpConflictInfo& info) {
    std::lock_guard lock(mutex_);
    info_ = info;
}

IpConflictInfo ConflictReport::last() const {
    std::lock_guard lock(mutex_);
    return info_;
}

}  // namespace kltcp
