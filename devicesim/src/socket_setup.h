// Opening the sockets of a device: bound, configured, or closed again with the reason.
#pragma once

#include <cstdint>
#include <string>

namespace kvt::devsim {

// A non-blocking TCP socket listening on address:port, or -1 with `error` set.
int open_tcp_listener(uint32_t address_net, uint16_t port, std::string& error);
// A non-blocking UDP socket bound to address:port (0 for every address) that
// may send broadcasts and share its port with the broadcast listener; -1 with `error` set.
int open_udp_socket(uint32_t address_net, uint16_t port, std::string& error);

}  // namespace kvt::devsim
