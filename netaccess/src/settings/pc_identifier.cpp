/*
 * Turns the machine's identifier text into the 16-byte binary GUID layout. readPcIdentifier asks
 * the registry value twice, first for its type and size and then for its bytes, cuts the text at
 * its first NUL and hands it to parseGuidText. parseGuidText checks the dash positions, reads the
 * three leading fields as numbers stored little-endian and copies the last eight bytes in text
 * order. Any failure gives no value, never a partly filled GUID.
 */
#include "settings/pc_identifier.h"

#include <kvt/registry.h>

#include <algorithm>
#include <string>

namespace netvan {
namespace {

// 32 hexadecimal digits plus 4 dashes, without braces.
constexpr std::size_t kGuidTextLength = 36;
// Far beyond any GUID text; a longer value is not an identifier.
constexpr std::uint32_t kLongestIdentifierValue = 1024;

// A negative result marks a character that is not a hexadecimal digit, which hexField turns into
// rejection.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The number of `digits` hexadecimal digits at text[at].
std::optional<std::uint32_t> hexField(std::string_view text, std::size_t at, std::size_t digits) {
    // At most eight digits are read, and eight digits of four bits each fill exactly 32 bits, so
    // the value cannot overflow.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int digit = hexDigit(text[at + i]);
        if (digit < 0) return std::nullopt;
        // Example "1A": 1, then 1 << 4 | 10 = 26.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Lowest byte first: 0x12345678 over 4 bytes gives 78 56 34 12.
void putLittleEndian(GuidBytes& guid, std::size_t at, std::uint32_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) guid[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::optional<GuidBytes> parseGuidText(std::string_view text) {
    // The first check also keeps text.front() off an empty view; the second makes sure 36
    // characters remain after a "{" is dropped.
    if (text.size() < kGuidTextLength) return std::nullopt;
    if (text.front() == '{') text.remove_prefix(1);
    if (text.size() < kGuidTextLength) return std::nullopt;
    for (const std::size_t dash : {8u, 13u, 18u, 23u}) {
        if (text[dash] != '-') return std::nullopt;
    }
    GuidBytes guid{};
    const auto first = hexField(text, 0, 8);
    const auto second = hexField(text, 9, 4);
    const auto third = hexField(text, 14, 4);
    if (!first || !second || !third) return std::nullopt;
    // Example: the first field "00112233" is stored as the bytes 33 22 11 00.
    putLittleEndian(guid, 0, *first, 4);
    putLittleEndian(guid, 4, *second, 2);
    putLittleEndian(guid, 6, *third, 2);
    // The last eight bytes in text order: two after the third dash, six after the fourth.
    constexpr std::size_t kByteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    // Unlike the first three fields, these bytes are kept in text order with no reversal.
    for (std::size_t i = 0; i < 8; ++i) {
        const auto byte = hexField(text, kByteAt[i], 2);
        if (!byte) return std::nullopt;
        guid[8 + i] = static_cast<std::uint8_t>(*byte);
    }
    return guid;
}

std::optional<GuidBytes> readPcIdentifier() {
    kvt_hkey key = nullptr;
    if (kvt_reg_open_key(KVT_HKEY_LOCAL_MACHINE, kPcIdentifierKey, 0, &key) != 0) return std::nullopt;
    uint32_t type = 0;
    uint32_t size = 0;
    std::string text;
    // The first query passes no buffer and only learns the type and size; the size cap keeps the
    // buffer from growing with an oversized value.
    bool read = kvt_reg_query_value(key, kPcIdentifierValue, &type, nullptr, &size) == 0 && type == KVT_REG_SZ &&
                size <= kLongestIdentifierValue;
    if (read) {
        text.resize(size);
        // The value may have changed since the first query, so the type is checked again.
        read = kvt_reg_query_value(key, kPcIdentifierValue, &type, reinterpret_cast<std::uint8_t*>(text.data()),
                                   &size) == 0 &&
               type == KVT_REG_SZ;
    }
    kvt_reg_close_key(key);
    if (!read) return std::nullopt;
    // The second query can report a smaller size; the text only ever shrinks here, never grows.
    text.resize(std::min<std::size_t>(size, text.size()));
    // A stored text value's size may include its terminating NUL, so the text is cut there before
    // parsing.
    return parseGuidText(std::string_view(text).substr(0, text.find('\0')));
}

}  // namespace netvan
