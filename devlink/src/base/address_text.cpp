/*
 * Converts between dotted text and network-order addresses, accepting only text that round-trips
 * exactly.
 */
#include "base/address_text.h"

#include "address/dotted_quad.h"

namespace kltcp {

std::optional<std::uint32_t> literalAddress(std::string_view text) {
    const auto addressHost = parseDottedQuad(text);
    // The round trip rejects any spelling that the formatter would not produce.
    if (!addressHost || formatDottedQuad(*addressHost) != text) return std::nullopt;
    return netFromHost(*addressHost);
}

std::string addressText(std::uint32_t addressNet) {
    return formatDottedQuad(hostFromNet(addressNet));
}

}  // namespace kltcp
