/*
 * Helpers that turn fixed name fields and caller strings into bounded string views, and compare
 * names with only ASCII letters folded, so other bytes must match exactly.
 */
#include "base/device_name.h"

#include <algorithm>
#include <cstring>

namespace kltcp {
namespace {

constexpr std::size_t MaxRequestedNameLength = 255;

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view fieldText(std::span<const std::uint8_t> field, std::size_t maxLength) {
    // The view stops at the first zero byte or after min(field size, maxLength) bytes; a 17-byte
    // field with no zero and maxLength 16 yields 16 characters.
    const std::size_t limit = std::min(field.size(), maxLength);
    const auto* begin = reinterpret_cast<const char*>(field.data());
    return {begin, static_cast<std::size_t>(std::find(begin, begin + limit, '\0') - begin)};
}

std::string_view cutAtBlank(std::string_view name) {
    return name.substr(0, name.find(' '));
}

std::string requestedName(const char* name) {
    if (name == nullptr) return {};
    // strnlen keeps the scan within 255 bytes, so "ab cd" becomes "ab".
    return std::string(cutAtBlank(std::string_view(name, strnlen(name, MaxRequestedNameLength))));
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool equalIgnoringCase(std::string_view a, std::string_view b, std::size_t count) {
    // Both sides are cut to count first, so "ABCx" and "abcy" with count 3 are equal.
    return equalIgnoringCase(a.substr(0, count), b.substr(0, count));
}

}  // namespace kltcp
