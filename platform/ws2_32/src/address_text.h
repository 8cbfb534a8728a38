// IPv4 addresses as text: the classic forms a, a.b, a.b.c and a.b.c.d, each
// part decimal, octal (leading 0) or hexadecimal (leading 0x).
#pragma once

#include <cstdint>

namespace kvt::ws2 {

// The address in network order; false for anything that is not an address.
// Text after the address is accepted only when it starts with white space.
bool parse_ipv4(const char* text, uint32_t* address_net);

// Dotted decimal text of an address in network order, into 16 bytes.
void format_ipv4(uint32_t address_net, char (&out)[16]);

}  // namespace kvt::ws2
