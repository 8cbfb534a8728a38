/*
 * Parses dotted-quad IPv4 text into a 32-bit value whose four bytes lie in memory in written
 * order, and formats such a value back. Parsing walks the text once; parts after the first need a
 * leading dot, and each part needs one to three digits and a value of at most 255.
 */
#include "kvt/devsim/ipv4.h"

#include <array>
#include <charconv>
#include <cstring>

namespace kvt::devsim {

std::optional<uint32_t> parse_ipv4(std::string_view text) {
    std::array<uint8_t, 4> bytes{};
    size_t pos = 0;
    for (size_t part = 0; part < bytes.size(); ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        const size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        const size_t digits = pos - start;
        // Rejects empty parts, four digits or more, and leading zeros such as "01"; a lone "0"
        // passes.
        if (digits == 0 || digits > 3 || (digits > 1 && text[start] == '0')) return std::nullopt;
        unsigned value = 0;
        // Three digits at most, so value stays below 1000 and the 255 check below catches "256".
        std::from_chars(text.data() + start, text.data() + pos, value);
        if (value > 255) return std::nullopt;
        bytes[part] = static_cast<uint8_t>(value);
    }
    // Leftover text, as in "1.2.3.4.5", fails here.
    if (pos != text.size()) return std::nullopt;
    // Network order: the bytes lie in memory in the order they are written.
    uint32_t address_net = 0;
    std::memcpy(&address_net, bytes.data(), sizeof address_net);
    return address_net;
}

std::string format_ipv4(uint32_t address_net) {
    std::array<uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &address_net, sizeof address_net);
    return std::to_string(bytes[0]) + '.' + std::to_string(bytes[1]) + '.' + std::to_string(bytes[2]) + '.' +
           std::to_string(bytes[3]);
}

}  // namespace kvt::devsim
