// Dotted IPv4 text <-> address in network byte order (as the socket layer takes it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvt::devsim {

// Exactly four decimal parts 0..255 without signs, blanks or leading zeros.
std::optional<uint32_t> parse_ipv4(std::string_view text);
std::string format_ipv4(uint32_t address_net);

}  // namespace kvt::devsim
