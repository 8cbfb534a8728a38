/*
 * Turns the texts of the resolver file and the kernel's IPv4 routing table into ResolverConfig and
 * DefaultRoute values, and converts addresses between dotted text and network-order integers.
 * for_each_line cuts a text into lines, and words_of cuts each line into words. Both hand out
 * views into the caller's text, which therefore must outlive each parse step; only the domain and
 * interface names are copied into strings. read_text_file supplies the text, so the parsers
 * themselves never touch files.
 */
#include "network_config.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace kvt::platform {
namespace {

// The white-space separated words of one line.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    size_t position = 0;
    while (position < line.size()) {
        // Carriage returns count as separators, so a CRLF line end leaves no '\r' on the last
        // word. A line made only of separators yields no words.
        const size_t start = line.find_first_not_of(" \t\r", position);
        if (start == std::string_view::npos) break;
        const size_t end = line.find_first_of(" \t\r", start);
        words.push_back(
            line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        position = end == std::string_view::npos ? line.size() : end;
    }
    return words;
}

// Calls `visit` once per line, without its '\n'. Empty lines in the middle are visited as empty
// views, and a final line without a newline is still visited. "a\nb\n" visits "a" and then "b",
// with no empty third line.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
    size_t position = 0;
    while (position < text.size()) {
        const size_t end = text.find('\n', position);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        visit(text.substr(position, stop - position));
        position = stop + 1;
    }
}

// The whole text must be hexadecimal digits: no "0x" prefix, no sign, and no trailing characters.
// An empty text, or a value above 32 bits, fails.
bool parse_hex32(std::string_view text, uint32_t* value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool parse_dotted(std::string_view text, uint32_t* address_net) {
    uint8_t bytes[4];
    const char* cursor = text.data();
    const char* const end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (cursor == end || *cursor != '.') return false;
            ++cursor;
        }
        unsigned part = 0;
        const auto [next, error] = std::from_chars(cursor, end, part, 10);
        if (error != std::errc() || next == cursor || next - cursor > 3 || part > 255) return false;
        bytes[i] = static_cast<uint8_t>(part);
        cursor = next;
    }
    if (cursor != end) return false;
    // Network order: the first byte of the text is the first byte in memory.
    uint32_t address = 0;
    // The bytes are stored in text order in memory, so the result does not depend on the host's
    // byte order.
    for (int i = 0; i < 4; ++i) reinterpret_cast<uint8_t*>(&address)[i] = bytes[i];
    *address_net = address;
    return true;
}

// Reads the four bytes back in memory order, which reverses parse_dotted.
std::string dotted(uint32_t address_net) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&address_net);
    return std::to_string(bytes[0]) + '.' + std::to_string(bytes[1]) + '.' + std::to_string(bytes[2]) + '.' +
           std::to_string(bytes[3]);
}

// Only the first two words of a line count. A nameserver that is not strict dotted IPv4, such as
// an IPv6 address, is skipped. A later "domain" line replaces an earlier one. Only the first word
// of the first "search" line is kept, and it is used only when there is no "domain" line.
ResolverConfig parse_resolver_config(std::string_view text) {
    ResolverConfig config;
    std::string search;
    for_each_line(text, [&](std::string_view line) {
        // Text from the first '#' or ';' to the end of the line is a comment, so a line such as
        // "domain x ;y" still yields "x".
        const auto words = words_of(line.substr(0, line.find_first_of("#;")));
        if (words.size() < 2) return;
        uint32_t address = 0;
        if (words[0] == "nameserver" && parse_dotted(words[1], &address)) {
            config.name_servers_net.push_back(address);
        } else if (words[0] == "domain") {
            config.domain = words[1];
        } else if (words[0] == "search" && search.empty()) {
            search = words[1];
        }
    });
    if (config.domain.empty()) config.domain = search;
    return config;
}

// Returns the up, gateway-carrying routes whose destination and mask are both zero, in table
// order. The fields used are: word 0 the interface, word 1 the destination, word 2 the gateway,
// word 3 the flags, and word 7 the mask.
std::vector<DefaultRoute> parse_default_routes(std::string_view text) {
    constexpr uint32_t kRouteUp = 0x1;
    constexpr uint32_t kRouteGateway = 0x2;
    std::vector<DefaultRoute> routes;
    bool header = true;
    for_each_line(text, [&](std::string_view line) {
        // The first line is always skipped as the column header, even if it holds a route.
        if (header) {  // "Iface Destination Gateway Flags RefCnt Use Metric Mask ..."
            header = false;
            return;
        }
        const auto words = words_of(line);
        if (words.size() < 8) return;
        uint32_t destination = 0, gateway = 0, flags = 0, mask = 0;
        // A row with a non-hexadecimal value in any of the four fields is skipped as a whole.
        if (!parse_hex32(words[1], &destination) || !parse_hex32(words[2], &gateway) ||
            !parse_hex32(words[3], &flags) || !parse_hex32(words[7], &mask)) {
            return;
        }
        // The kernel prints the addresses as the hexadecimal value of their
        // bytes in memory, which is the network-order value read natively.
        if (destination == 0 && mask == 0 && (flags & kRouteUp) && (flags & kRouteGateway)) {
            // On a little-endian host, a gateway field of 0100000A read natively is the value that
            // dotted() shows as 10.0.0.1.
            routes.push_back({std::string(words[0]), gateway});
        }
    });
    return routes;
}

// A file that cannot be opened gives an empty string, which both parsers treat as holding no
// entries.
std::string read_text_file(const char* path) {
    std::ifstream file(path);
    if (!file) return {};
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace kvt::platform
