// The computer's identifier: the text value "PCGuid" of the machine hive key
// "Software\kvt Measurement and Control\kvt DEVICES", read as a GUID.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace netvan {

// A GUID in its binary layout: 32-bit, 16-bit, 16-bit (little-endian), 8 bytes.
using GuidBytes = std::array<std::uint8_t, 16>;

inline constexpr const char* kPcIdentifierKey = "Software\\kvt Measurement and Control\\kvt DEVICES";
inline constexpr const char* kPcIdentifierValue = "PCGuid";

// The GUID of a text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (hexadecimal
// digits of either case), optionally preceded by "{"; the text must hold at
// least 36 characters and what follows the GUID (such as "}") is ignored.
// None when a field is not all hexadecimal digits or a dash is missing.
std::optional<GuidBytes> parseGuidText(std::string_view text);

// The identifier from the machine hive; none when the key or the value is
// missing, not a text, or does not convert.
std::optional<GuidBytes> readPcIdentifier();

}  // namespace netvan
