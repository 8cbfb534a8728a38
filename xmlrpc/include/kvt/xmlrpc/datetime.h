// The content of a dateTime value and its text form "YYYYMMDDThh:mm:ss[,fffffff]".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace KvtXmlRpc {

// Fields as written in the text: the full year, the month from 1, and a
// fraction of the second in units of 100 ns (0..9'999'999).
struct XmlRpcDateTime {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t fraction = 0;

    friend bool operator==(const XmlRpcDateTime&, const XmlRpcDateTime&) = default;
};

inline constexpr std::int32_t kMaxDateTimeFraction = 9'999'999;

// Appends "%04d%02d%02dT%02d:%02d:%02d", followed by ",%07d" when the fraction
// is between 1 and 9'999'999.
void appendDateTimeText(std::string& out, const XmlRpcDateTime& value);

// Reads six numbers as "%4d%2d%2dT%2d:%2d:%2d" would; when the 18th character
// is ",", up to seven digits after it are the fraction (missing digits count
// as trailing zeros). Returns false when the six numbers are not there.
bool parseDateTimeText(std::string_view text, XmlRpcDateTime& out);

}  // namespace KvtXmlRpc
