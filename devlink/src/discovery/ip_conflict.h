// Address conflicts among the answers of one search: two names answering
// from one address, or one name answering from two addresses.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kltcp {

enum class ConflictKind : std::uint32_t {
    None = 0,
    SameAddressOtherName = 1,
    SameNameOtherAddress = 2,
};

struct ConflictEntry {
    std::string name;              // at most 16 characters
    std::uint32_t addressNet = 0;  // network order
};

struct IpConflictInfo {
    ConflictKind kind = ConflictKind::None;
    ConflictEntry seen;   // the answer that conflicts
    ConflictEntry known;  // the table entry it conflicts with
};

// The (name, address) pairs that answered one search, in order of arrival.
class IpConflictTable {
  public:
    // The conflict of an answer of `name` from `addressNet` with the first
    // entry that shares its address or its name (names compared exactly).
    // Without such an entry the pair is appended and nothing is returned; a
    // pair that is already known returns nothing either.
    std::optional<IpConflictInfo> check(std::string_view name, std::uint32_t addressNet);

  private:
    std::vector<ConflictEntry> entries_;
};

// The last conflict seen by the searches of this process; cleared when a
// search starts. Safe to use from several threads.
class ConflictReport {
  public:
    void clear();
    void record(const IpConflictInfo& info);
    IpConflictInfo last() const;

  private:
    mutable std::mutex mutex_;
    IpConflictInfo info_;
};

}  // namespace kltcp
