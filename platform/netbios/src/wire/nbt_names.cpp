/*
 * Converts NetBIOS names between the 16-byte form, the wire encoding and text. appendEncodedName
 * writes only the 34-byte form without scope. parseEncodedName accepts scope labels and
 * compression pointers but keeps only the 16 bytes of the first label. nameFrom and printable
 * convert between text and the 16-byte name for callers and logs.
 */
#include "nbt_names.h"

#include <cstdio>

namespace kvt::netbios {

namespace {
constexpr std::size_t MaxLabel = 63;
constexpr std::size_t MaxNameBytes = 255;
// Each pointer followed counts as one hop; a chain longer than 16 hops is refused, which also ends
// pointer loops.
constexpr int MaxPointerHops = 16;
}  // namespace

void appendEncodedName(std::vector<std::uint8_t>& out, const NetbiosName& name) {
    out.push_back(32);
    for (std::uint8_t byte : name) {
        // Each byte becomes two letters, one per nibble; for example, 0x20 gives 'C' 'A'.
        out.push_back(static_cast<std::uint8_t>('A' + (byte >> 4)));
        out.push_back(static_cast<std::uint8_t>('A' + (byte & 0x0F)));
    }
    out.push_back(0);
}

std::optional<ParsedName> parseEncodedName(std::span<const std::uint8_t> packet, std::size_t offset) {
    ParsedName parsed;
    std::size_t position = offset;
    std::size_t total = 0;
    int hops = 0;
    bool first = true;
    bool jumped = false;
    // `total` counts every label plus its length byte across jumps, so a name without scope totals
    // 33 + 1 = 34.
    for (;;) {
        if (position >= packet.size()) return std::nullopt;
        const std::uint8_t length = packet[position];
        if ((length & 0xC0) == 0xC0) {
            if (position + 1 >= packet.size() || ++hops > MaxPointerHops) return std::nullopt;
            const std::size_t target = (static_cast<std::size_t>(length & 0x3F) << 8) | packet[position + 1];
            // `next` is fixed at the first pointer, two bytes past it, because the name ends there
            // in the packet; later jumps do not move it.
            if (!jumped) parsed.next = position + 2;
            jumped = true;
            position = target;
            continue;
        }
        if ((length & 0xC0) != 0) return std::nullopt;  // reserved label kinds
        if (length > MaxLabel) return std::nullopt;
        total += length + 1u;
        if (total > MaxNameBytes) return std::nullopt;
        if (position + 1 + length > packet.size()) return std::nullopt;
        if (length == 0) {
            if (first) return std::nullopt;  // no NetBIOS name label at all
            if (!jumped) parsed.next = position + 1;
            return parsed;
        }
        if (first) {
            if (length != 32) return std::nullopt;
            for (std::size_t i = 0; i < 16; ++i) {
                // The unsigned subtraction wraps letters below 'A' to large values, so the check
                // below refuses anything outside 'A'..'P'.
                const std::uint8_t high = packet[position + 1 + 2 * i] - 'A';
                const std::uint8_t low = packet[position + 2 + 2 * i] - 'A';
                if (high > 15 || low > 15) return std::nullopt;
                parsed.name[i] = static_cast<std::uint8_t>((high << 4) | low);
            }
            first = false;
        }
        // Scope labels after the first are checked for length and skipped, not stored.
        position += 1u + length;
    }
}

NetbiosName nameFrom(const std::string& text, std::uint8_t suffix) {
    NetbiosName name;
    name.fill(' ');
    // Shorter texts keep the blank padding, so "HOST" fills bytes 4 to 14 with blanks.
    for (std::size_t i = 0; i < 15 && i < text.size(); ++i) name[i] = static_cast<std::uint8_t>(text[i]);
    name[15] = suffix;
    return name;
}

std::string printable(const NetbiosName& name) {
    std::string text;
    for (std::size_t i = 0; i < 15; ++i) {
        const unsigned char c = name[i];
        text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "<%02X>", name[15]);
    return text + suffix;
}

}  // namespace kvt::netbios
