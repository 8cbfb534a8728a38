// NetBIOS names on the wire: the 16-byte name in first-level encoding (32
// letters 'A'..'P') as the first label of a domain-style name, scope labels
// after it. Parsing follows compression pointers with a hop limit and keeps
// every label and the whole name within its limits, so a hostile packet can
// neither loop nor read past its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvt::netbios {

using NetbiosName = std::array<std::uint8_t, 16>;

// The 34 bytes of an encoded name without scope: length 32, the letters, 0.
void appendEncodedName(std::vector<std::uint8_t>& out, const NetbiosName& name);

struct ParsedName {
    NetbiosName name{};
    std::size_t next = 0;  // offset after the name where it stood in the packet
};

// The name at `offset` of `packet`, or nothing when it is malformed (bad
// letters, label over 63 bytes, name over 255 bytes, pointer loop, past end).
std::optional<ParsedName> parseEncodedName(std::span<const std::uint8_t> packet, std::size_t offset);

// Name from a text: the text (at most 15 bytes) padded with blanks and the
// suffix byte, e.g. nameFrom("HOST", 0x20). Longer texts are cut.
NetbiosName nameFrom(const std::string& text, std::uint8_t suffix);
// Printable form for logs: the 15 first bytes without trailing blanks, <XX>.
std::string printable(const NetbiosName& name);

}  // namespace kvt::netbios
