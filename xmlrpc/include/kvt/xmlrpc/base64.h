// Base64 with the standard alphabet and "=" as pad, as the text form uses it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KvtXmlRpc {

// Appends the encoded bytes, padded, without line breaks.
void appendBase64(std::string& out, std::span<const std::uint8_t> bytes);
std::string base64Encode(std::span<const std::uint8_t> bytes);

// Decodes text in groups of four characters; "=" ends a group early, and the
// first group holding a character outside the alphabet ends the decoding
// (that group and the rest are dropped). White space (blank, tab, CR, LF) is
// ignored, so that line-broken text decodes as well. When the remaining
// characters are not a multiple of four the result is empty. Never fails.
std::vector<std::uint8_t> base64Decode(std::string_view text);

}  // namespace KvtXmlRpc
