/*
 * Checks the tunnel's reported IPv4 address text and names the report file. canonicalDottedAddress
 * parses four dot-separated decimal parts, writes them back out, and accepts only text that
 * matches the result byte for byte.
 */
#include "tunnel/address_report.h"

#include <array>

namespace netvan {

namespace {

constexpr int kParts = 4;
constexpr int kMaxPart = 255;

}  // namespace

std::optional<std::string> canonicalDottedAddress(std::string_view text) {
    std::array<int, kParts> parts{};
    std::size_t at = 0;
    for (int part = 0; part < kParts; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        const std::size_t start = at;
        int value = 0;
        // Reading stops once a part passes 255, so a long run of digits cannot overflow; "2560"
        // stops at 256 and is refused.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value <= kMaxPart) {
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        if (at == start || value > kMaxPart) return std::nullopt;
        parts[static_cast<std::size_t>(part)] = value;
    }
    // Any characters after the fourth part cause refusal.
    if (at != text.size()) return std::nullopt;
    std::string rewritten;
    for (int part = 0; part < kParts; ++part) {
        if (part > 0) rewritten += '.';
        rewritten += std::to_string(parts[static_cast<std::size_t>(part)]);
    }
    // Leading zeros ("010") read as the same numbers but are written back
    // differently: the comparison refuses them.
    if (rewritten != text) return std::nullopt;
    return rewritten;
}

// Example: process 4242 gives "4242.info".
std::string reportFileName(std::int64_t processId) { return std::to_string(processId) + ".info"; }

}  // namespace netvan
