// Device names that are IP addresses, and addresses as the texts the name
// resolver and the callers get.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kltcp {

// The address (network order) of a text that is exactly the dotted form of
// an address ("a.b.c.d", no leading zeros): converting it to a number and
// back gives the identical text. Nothing for any other text.
std::optional<std::uint32_t> literalAddress(std::string_view text);
// "a.b.c.d" of an address in network order.
std::string addressText(std::uint32_t addressNet);

}  // namespace kltcp
