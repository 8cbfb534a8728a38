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

// Longest texts of writeInteger and writeDouble.
inline constexpr std::size_t kMaxIntegerText = 20;  // "-9223372036854775808"
inline constexpr std::size_t kMaxDoubleText = 24;   // "-1.23456789012345e-308" and room to spare

// Write the number's text at first, which has room for the longest text;
// return the end of the text.
char* writeInteger(char* first, std::int64_t value);
// "%.15g"
char* writeDouble(char* first, double value);

}  // namespace KvtXmlRpc::detail
