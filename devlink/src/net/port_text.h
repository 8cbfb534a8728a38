// The port texts of registrations and connections: decimal digits or a
// service name of the platform.
#pragma once

#include <cstdint>

#include "socket/socket_binding.h"

namespace kltcp {

// A text that is a decimal number other than 0 and reads back identically
// ("1200", not "01200" or "+1200") gives that number's low 16 bits; any other
// text is looked up as a service name (any protocol). 0 when it is neither.
std::uint16_t portFromText(const char* text, SocketBinding& sockets);

}  // namespace kltcp
