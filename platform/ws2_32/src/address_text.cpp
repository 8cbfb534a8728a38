/*
 * Converts IPv4 text to a network-order address and back. parse_ipv4 reads up to four
 * dot-separated parts through read_part, which picks each part's base from its prefix and rejects
 * totals above 32 bits. It then packs the leading parts as single bytes and lets the last part
 * fill the rest. format_ipv4 always prints four decimal bytes.
 */
#include "address_text.h"

#include <cstdio>

#include "byte_order.h"

namespace kvt::ws2 {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int digit_value(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    // Any non-digit gives -1. So does a digit at or above the base, such as '9' in octal, so the
    // caller's loop stops there.
    return value < base ? value : -1;
}

// Reads one part at `*cursor`; false when there is no valid number there.
bool read_part(const char** cursor, uint64_t* value) {
    const char* p = *cursor;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    const char* first_digit = p;
    uint64_t total = 0;
    for (int digit; (digit = digit_value(*p, base)) >= 0; ++p) {
        total = total * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Checked after every digit, so a long run of digits fails before the 64-bit total can
        // wrap.
        if (total > 0xFFFFFFFFu) return false;
    }
    // '0x' with no hex digit after it fails here. A lone '0' does not fail, because in octal the
    // '0' itself is read as a digit.
    if (p == first_digit) return false;
    *cursor = p;
    *value = total;
    return true;
}

}  // namespace

bool parse_ipv4(const char* text, uint32_t* address_net) {
    if (text == nullptr) return false;
    uint64_t parts[4] = {};
    int count = 0;
    const char* cursor = text;
    for (;;) {
        if (count == 4 || !read_part(&cursor, &parts[count])) return false;
        ++count;
        if (*cursor != '.') break;
        ++cursor;
    }
    if (*cursor != '\0' && !is_space(*cursor)) return false;
    // The last part fills all the bytes that the parts before it leave.
    const int last_bits = 8 * (5 - count);
    // Example: '10.1' has count 2, so the last part may use 24 bits and the address is 0x0A000001
    // in host order. With one part, last_bits is 32: read_part has already bounded the value, and
    // skipping the test avoids a shift by 32.
    if (last_bits < 32 && parts[count - 1] >= (uint64_t{1} << last_bits)) return false;
    uint32_t host = static_cast<uint32_t>(parts[count - 1]);
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 0xFF) return false;
        host |= static_cast<uint32_t>(parts[i]) << (24 - 8 * i);
    }
    *address_net = swap_network32(host);
    return true;
}

void format_ipv4(uint32_t address_net, char (&out)[16]) {
    const uint32_t host = swap_network32(address_net);
    std::snprintf(out, sizeof out, "%u.%u.%u.%u", host >> 24, (host >> 16) & 0xFFu, (host >> 8) & 0xFFu,
                  host & 0xFFu);
}

}  // namespace kvt::ws2
