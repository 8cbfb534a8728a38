/*
 * Parses and writes 64-bit integers and doubles at a position in a text, skipping leading white
 * space and moving the position only on success. Integers saturate instead of failing on overflow.
 * Doubles go through from_chars, with strtod in the classic locale as a fallback when from_chars
 * reports out of range.
 */
#include "numbers.h"

#include <locale.h>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "text_scanner.h"

namespace KvtXmlRpc::detail {
namespace {

constexpr int kDoublePrecision = 15;

// strtod in the "C" locale on a copy that is sure to end; only needed for
// the rare texts that from_chars reports out of range.
double strtodClassic(std::string_view number) {
    // The locale is created once on first use and kept for the process; the copy gives strtod_l a
    // terminated string.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string copy(number);
    return strtod_l(copy.c_str(), nullptr, classic);
}

}  // namespace

bool parseInteger(std::string_view text, std::size_t& pos, std::int64_t& out) {
    std::size_t p = skipSpace(text, pos);
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    const std::size_t digitsStart = p;
    // Accumulate the magnitude negatively so that the minimum fits.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
        const int digit = text[p] - '0';
        // value < kMin/10 means multiplying would overflow, and the second test catches value*10 -
        // digit dropping below kMin. Later digits are still consumed.
        if (!saturated && (value < kMin / 10 || value * 10 < kMin + digit)) {
            saturated = true;
        }
        if (!saturated) {
            value = value * 10 - digit;
        }
    }
    if (p == digitsStart) {
        return false;
    }
    if (saturated) {
        out = negative ? kMin : std::numeric_limits<std::int64_t>::max();
    } else if (negative) {
        out = value;
    } else {
        // Without a minus sign, 9223372036854775808 reaches exactly kMin without saturating, so it
        // is clamped to the maximum.
        out = value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
    }
    pos = p;
    return true;
}

bool parseDouble(std::string_view text, std::size_t& pos, double& out) {
    const std::size_t start = skipSpace(text, pos);
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    // from_chars takes a minus sign only.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            return false;
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::invalid_argument) {
        return false;
    }
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves value unchanged but sets end past the matched number. strtod on that
        // span gives infinity on overflow and the nearest tiny or zero value on underflow.
        value = strtodClassic(std::string_view(first, static_cast<std::size_t>(end - first)));
    }
    out = value;
    pos = static_cast<std::size_t>(end - text.data());
    return true;
}

char* writeInteger(char* first, std::int64_t value) {
    return std::to_chars(first, first + kMaxIntegerText, value).ptr;
}

char* writeDouble(char* first, double value) {
    // Uses precision 15 in general format, like "%.15g"; the caller must have room for
    // kMaxDoubleText characters.
    return std::to_chars(first, first + kMaxDoubleText, value, std::chars_format::general, kDoublePrecision).ptr;
}

}  // namespace KvtXmlRpc::detail
