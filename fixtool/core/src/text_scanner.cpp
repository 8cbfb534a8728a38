/*
 * Implements the scanner as reads that consume from the front of a shrinking view. A failing
 * number or word has still skipped the white space before it, and nothing else is consumed. The
 * caller stops at the first piece that fails, as formatted input does.
 */
#include "text_scanner.h"

#include <limits>

namespace fixtool {
namespace {

// White space as the "C" locale knows it.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

TextScanner& TextScanner::blanks() {
    while (!rest_.empty() && isBlank(rest_.front())) {
        rest_.remove_prefix(1);
    }
    return *this;
}

bool TextScanner::literal(char expected) {
    if (rest_.empty() || rest_.front() != expected) {
        return false;
    }
    rest_.remove_prefix(1);
    return true;
}

bool TextScanner::integer(std::int32_t& value) {
    blanks();
    std::size_t at = 0;
    // The sign is checked before it is skipped, so "+" and "-" both move one place but only "-"
    // negates. A sign with no digit after it fails.
    const bool negative = at < rest_.size() && rest_[at] == '-';
    if (at < rest_.size() && (rest_[at] == '-' || rest_[at] == '+')) {
        ++at;
    }
    if (at >= rest_.size() || !isDigit(rest_[at])) {
        return false;
    }
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (; at < rest_.size() && isDigit(rest_[at]); ++at) {
        // Digits past the limit are still consumed but no longer added in, so the magnitude stays
        // within 64 bits. For example, "99999999999" gives 2147483647 and "-99999999999" gives
        // -2147483648.
        if (magnitude <= kLimit) {
            magnitude = magnitude * 10 + (rest_[at] - '0');
        }
    }
    if (magnitude > kLimit) {
        magnitude = negative ? kLimit + 1 : kLimit;
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    rest_.remove_prefix(at);
    return true;
}

bool TextScanner::word(std::string& value) {
    blanks();
    std::size_t length = 0;
    while (length < rest_.size() && !isBlank(rest_[length])) {
        ++length;
    }
    // Text that is empty or all white space holds no word, and value is left as it was.
    if (length == 0) {
        return false;
    }
    value.assign(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return true;
}

}  // namespace fixtool
