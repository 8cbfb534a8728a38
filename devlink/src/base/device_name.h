// Device names as the discovery datagrams carry them and as callers pass them.
// Names are compared without regard to ASCII case where a device is looked
// for, and exactly where the conflict table tells devices apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kltcp {

// The text of a fixed name field: up to its first zero byte, at most `maxLength` characters.
std::string_view fieldText(std::span<const std::uint8_t> field, std::size_t maxLength);
// The part before the first blank.
std::string_view cutAtBlank(std::string_view name);
// A caller's device name as the lookups use it: at most 255 characters, cut at the first blank.
std::string requestedName(const char* name);

bool equalIgnoringCase(std::string_view a, std::string_view b);
// Compares at most the first `count` characters, as a bounded C text comparison does.
bool equalIgnoringCase(std::string_view a, std::string_view b, std::size_t count);

}  // namespace kltcp
