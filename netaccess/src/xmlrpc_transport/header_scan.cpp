/*
 * Finds, in the bytes of a response header, where the body starts and where the Content-length
 * value starts, and reads that value as a clamped decimal. The field name is compared without
 * regard to letter case. Both a CRLF blank line and a bare LF blank line end the header.
 */
#include "xmlrpc_transport/header_scan.h"

#include <algorithm>
#include <limits>

namespace netvan {
namespace {

constexpr std::string_view kLengthField = "content-length: ";

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool lengthFieldAt(std::string_view text) {
    return std::equal(kLengthField.begin(), kLengthField.end(), text.begin(),
                      [](char field, char c) { return field == lower(c); });
}

bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

HeaderScan scanHeader(std::string_view header) {
    HeaderScan scan;
    for (std::size_t p = 0; p < header.size(); ++p) {
        const std::string_view rest = header.substr(p);
        // A later Content-length before the blank line replaces an earlier one. The field needs at
        // least one byte after its name to match.
        if (rest.size() > kLengthField.size() && lengthFieldAt(rest)) {
            scan.lengthStart = p + kLengthField.size();
        } else if (rest.size() > 4 && rest.starts_with("\r\n\r\n")) {
            scan.bodyStart = p + 4;
            break;
        } else if (rest.size() > 2 && rest.starts_with("\n\n")) {
            scan.bodyStart = p + 2;
            break;
        }
    }
    return scan;
}

std::int32_t decimalAt(std::string_view text, std::size_t offset) {
    std::size_t p = offset;
    while (p < text.size() && isBlank(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
        // Digits stop adding once the value reaches 2^31, so "99999999999" stops at 2147483648 and
        // is clamped to 2147483647 below. Text with no digits gives 0.
        value = std::min(kCap, value * 10 + (text[p] - '0'));
    }
    if (negative) return static_cast<std::int32_t>(std::max(-value, std::int64_t{std::numeric_limits<std::int32_t>::min()}));
    return static_cast<std::int32_t>(std::min(value, std::int64_t{std::numeric_limits<std::int32_t>::max()}));
}

}  // namespace netvan
