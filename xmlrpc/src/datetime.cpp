/*
 * Writes and reads the dateTime text with its optional seven-digit fraction. Reading uses small
 * scanners that copy sscanf's "%Nd" conversions and literal matches. Parsing fills a local value
 * and copies it to out only when all six numbers were found.
 */
#include "kvt/xmlrpc/datetime.h"

#include <algorithm>
#include <cstdio>

#include "text_scanner.h"

namespace KvtXmlRpc {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One "%<width>d" conversion of sscanf: white space is skipped and not
// counted; then at most width characters of an optional sign and digits, at
// least one digit.
bool scanNumber(std::string_view text, std::size_t& pos, int width, std::int32_t& out) {
    // Leading white space does not count toward width, but a sign does: with width 2, "-57" yields
    // -5 and leaves pos at the 7.
    std::size_t p = detail::skipSpace(text, pos);
    const std::size_t end = std::min(text.size(), p + static_cast<std::size_t>(width));
    bool negative = false;
    if (p < end && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    // A sign with no digit after it fails without moving pos.
    if (p >= end || !isDigit(text[p])) {
        return false;
    }
    std::int32_t value = 0;
    for (; p < end && isDigit(text[p]); ++p) {
        value = value * 10 + (text[p] - '0');  // width <= 4: no overflow
    }
    out = negative ? -value : value;
    pos = p;
    return true;
}

bool scanLiteral(std::string_view text, std::size_t& pos, char literal) {
    if (pos < text.size() && text[pos] == literal) {
        ++pos;
        return true;
    }
    return false;
}

// Where the fraction's comma stands in "YYYYMMDDThh:mm:ss,fffffff".
constexpr std::size_t kFractionComma = 17;
constexpr int kFractionDigits = 7;

}  // namespace

void appendDateTimeText(std::string& out, const XmlRpcDateTime& value) {
    // Even six full-width int32 fields with their separators and the fraction stay far below 255
    // characters.
    char buffer[255];
    int length = std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d:%02d:%02d", value.year, value.month,
                               value.day, value.hour, value.minute, value.second);
    // A zero or out-of-range fraction is left out. Fraction 5000000 writes ",5000000", while 0
    // writes nothing.
    if (value.fraction >= 1 && value.fraction <= kMaxDateTimeFraction) {
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ",%07d",
                                value.fraction);
    }
    out.append(buffer, static_cast<std::size_t>(length));
}

bool parseDateTimeText(std::string_view text, XmlRpcDateTime& out) {
    XmlRpcDateTime value;
    std::size_t pos = 0;
    const bool complete = scanNumber(text, pos, 4, value.year) && scanNumber(text, pos, 2, value.month) &&
                          scanNumber(text, pos, 2, value.day) && scanLiteral(text, pos, 'T') &&
                          scanNumber(text, pos, 2, value.hour) && scanLiteral(text, pos, ':') &&
                          scanNumber(text, pos, 2, value.minute) && scanLiteral(text, pos, ':') &&
                          scanNumber(text, pos, 2, value.second);
    if (!complete) {
        return false;
    }
    // The comma is looked for at its fixed position, not where the seconds ended; for fields
    // written at full width the two coincide.
    if (text.size() > kFractionComma && text[kFractionComma] == ',') {
        std::size_t p = kFractionComma + 1;
        int digits = 0;
        // At most seven digits are read and any further ones are ignored. ",5" gives 5, and six
        // multiplications by ten make it 5000000.
        for (; digits < kFractionDigits && p < text.size() && isDigit(text[p]); ++digits, ++p) {
            value.fraction = value.fraction * 10 + (text[p] - '0');
        }
        for (; digits < kFractionDigits; ++digits) {
            value.fraction *= 10;  // missing digits count as trailing zeros
        }
    }
    out = value;
    return true;
}

}  // namespace KvtXmlRpc
