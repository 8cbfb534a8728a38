/*
 * Parses and formats the numbers of the command line. parseNumber first checks the text's form,
 * where an error is a UsageError, then checks for 64-bit overflow digit by digit and against the
 * caller's range, where an error is a Failure with KLTCP_ERR_RANGE. hex prints upper-case digits
 * with 0x and zero padding. parseChannelList splits a comma list into single numbers and a-b
 * ranges, parses each with parseNumber, and refuses empty entries, backward ranges and repeated
 * channels.
 */
#include "numbers.h"

#include <kltcp20.h>

#include <algorithm>
#include <cstdio>

#include "tool_context.h"

namespace kvt::tool {
namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned digitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    // Called only on characters that already passed the digit check, so what is left here is A-F.
    return static_cast<unsigned>(c - 'A' + 10);
}

std::string rangeText(uint64_t minimum, uint64_t maximum) {
    // Large limits read better in hex: (0, 0xFFFF) gives "0..65535", while (0, 0xFFFFFFFF) gives
    // "0x0..0xFFFFFFFF".
    const bool asHex = maximum > 0xFFFF;
    return asHex ? hex(minimum, 0) + ".." + hex(maximum, 0)
                 : std::to_string(minimum) + ".." + std::to_string(maximum);
}

}  // namespace

uint64_t parseNumber(const std::string& text, const std::string& what, uint64_t minimum, uint64_t maximum) {
    // Longer than two characters, so a bare "0x" is read as decimal text and then fails the digit
    // check.
    const bool isHex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = isHex ? text.substr(2) : text;
    const unsigned base = isHex ? 16 : 10;
    const bool wellFormed = !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](char c) {
        return isHex ? isHexDigit(c) : (c >= '0' && c <= '9');
    });
    if (!wellFormed) throw UsageError(what + " '" + text + "' is not a number (decimal, or hexadecimal with 0x)");
    uint64_t value = 0;
    bool tooBig = false;
    for (const char c : digits) {
        const unsigned digit = digitValue(c);
        // value * base + digit stays within UINT64_MAX exactly when value <= (UINT64_MAX - digit)
        // / base, so the check runs before the multiply can wrap.
        if (value > (UINT64_MAX - digit) / base) {
            tooBig = true;
            break;
        }
        value = value * base + digit;
    }
    if (tooBig || value < minimum || value > maximum)
        throw Failure(what + " " + text + " is out of range " + rangeText(minimum, maximum), KLTCP_ERR_RANGE);
    return value;
}

std::string hex(uint64_t value, int digits) {
    char buffer[24];
    // digits is a minimum width padded with zeros; 0 means no padding, so hex(10, 0) gives "0xA"
    // and hex(10, 8) gives "0x0000000A".
    std::snprintf(buffer, sizeof buffer, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return buffer;
}

std::vector<uint16_t> parseChannelList(const std::string& text, uint16_t highest) {
    std::vector<uint16_t> channels;
    size_t start = 0;
    // The <= lets a trailing comma or empty text yield one last empty item, which is then refused.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        if (item.empty()) throw UsageError("CHANNELS '" + text + "' has an empty entry");
        // The search starts at 1, so a leading '-' is not taken as a range separator; "-3" is then
        // refused as a number.
        const size_t dash = item.find('-', 1);
        const uint64_t first = parseNumber(item.substr(0, dash), "channel", 0, highest);
        const uint64_t last = dash == std::string::npos ? first : parseNumber(item.substr(dash + 1), "channel", 0, highest);
        if (last < first) throw UsageError("CHANNELS range '" + item + "' runs backwards");
        for (uint64_t channel = first; channel <= last; ++channel) {
            if (std::find(channels.begin(), channels.end(), channel) != channels.end())
                throw UsageError("CHANNELS names channel " + std::to_string(channel) + " twice");
            channels.push_back(static_cast<uint16_t>(channel));
        }
        start = comma + 1;
    }
    return channels;
}

}  // namespace kvt::tool
