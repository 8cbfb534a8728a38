/*
 * Converts between the platform's IPv4 address structure and a network-order address with a
 * host-order port. Each conversion copies through a local structure, so the caller's buffer needs
 * no particular alignment.
 */
#include "sockaddr.h"

#include <cstring>

#include "byte_order.h"

namespace kvt::ws2 {

int read_sockaddr(const ws_sockaddr* name, int length, uint32_t* address_net, uint16_t* port) {
    if (name == nullptr || length < static_cast<int>(sizeof(ws_sockaddr_in))) return WSAEFAULT;
    ws_sockaddr_in address;
    // Only sizeof(ws_sockaddr_in) bytes are read, so a longer length is accepted.
    std::memcpy(&address, name, sizeof address);
    if (address.sin_family != WS_AF_INET) return WSAEAFNOSUPPORT;
    *address_net = address.sin_addr.s_addr;
    *port = swap_network16(address.sin_port);
    return 0;
}

int write_sockaddr(uint32_t address_net, uint16_t port, ws_sockaddr* name, int* length) {
    if (name == nullptr || length == nullptr || *length < static_cast<int>(sizeof(ws_sockaddr_in))) {
        return WSAEFAULT;
    }
    ws_sockaddr_in address{};
    address.sin_family = WS_AF_INET;
    address.sin_port = swap_network16(port);
    address.sin_addr.s_addr = address_net;
    std::memcpy(name, &address, sizeof address);
    *length = sizeof address;
    return 0;
}

}  // namespace kvt::ws2
