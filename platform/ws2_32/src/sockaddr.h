// Socket addresses in the platform layout (struct ws_sockaddr_in).
#pragma once

#include <cstdint>

#include "kvt/winsock.h"

namespace kvt::ws2 {

// Reads an IPv4 address and port (host order). 0, or the platform error
// number: WSAEFAULT for a missing or short address, WSAEAFNOSUPPORT for
// another family.
int read_sockaddr(const ws_sockaddr* name, int length, uint32_t* address_net, uint16_t* port);

// Writes an IPv4 address and sets `*length` to its size. 0, or WSAEFAULT when
// the pointers are missing or `*length` is too small.
int write_sockaddr(uint32_t address_net, uint16_t port, ws_sockaddr* name, int* length);

}  // namespace kvt::ws2
