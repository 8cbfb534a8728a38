// IPv4 addresses as dotted texts and as numbers in host and network order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kltcp {

// "a.b.c.d" with four decimal parts of 0 to 255 -> the address in host order;
// nothing for any other text.
std::optional<std::uint32_t> parseDottedQuad(std::string_view text);

// The address (host order) as "a.b.c.d".
std::string formatDottedQuad(std::uint32_t addressHost);

// Byte order of the wire (network order) from host order and back, whatever
// the byte order of this machine.
std::uint32_t netFromHost(std::uint32_t addressHost);
std::uint32_t hostFromNet(std::uint32_t addressNet);
std::uint16_t portNetFromHost(std::uint16_t portHost);
std::uint16_t portHostFromNet(std::uint16_t portNet);

}  // namespace kltcp
