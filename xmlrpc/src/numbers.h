// Number texts of the text form, independent of the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace KvtXmlRpc::detail {

// A signed decimal integer as strtoll reads it: leading white space, an
// optional sign, digits; beyond the 64-bit range the nearest limit. Moves pos
// past the digits; false (pos unchanged) when there is no digit.
bool parseInteger(std::string_view text, std::size_t& pos, std::int64_t& out);

// A floating-point number as strtod reads it in the "C" locale (white space,
// sign, decimal or exponent form, inf, nan); overflow gives infinity.
// False (pos unchanged) when nothing could be read.
bool parseDouble(std::string_view text, std::size_t& pos, double& out);

void appendInteger(std::string& out, std::int64_t value);
// "%.15g"
void appendDouble(std::string& out, double value);

}  // namespace KvtXmlRpc::detail
