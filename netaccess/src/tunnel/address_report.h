// The address report that the tunnel program writes once its tunnel stands:
// "<pid>.info" in the report folder, holding the tunnel's local IPv4 address
// as dotted decimal text and nothing else (no line end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace netvan {

// The report is read up to this many bytes; a report of that length or more
// is refused as too long.
inline constexpr std::size_t kReportReadLimit = 100;

// The address when the text is a canonical dotted address: four decimal
// numbers of 0 to 255 without signs, blanks or leading zeros, separated by
// single dots; nothing otherwise. (Text that does not survive reading it as
// four numbers and writing them back, byte for byte, is refused.)
std::optional<std::string> canonicalDottedAddress(std::string_view text);

// The report file's name: the process id in decimal followed by ".info".
std::string reportFileName(std::int64_t processId);

}  // namespace netvan
