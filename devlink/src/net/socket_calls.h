// The few socket steps that registrations and the address monitor are built
// from, over the bound socket library, with socket errors already turned into
// status codes.
#pragma once

#include <kvt/winsock.h>

#include <cstdint>
#include <optional>

#include "socket/socket_layer.h"

namespace kltcp {

// A socket address of family 2 for `addressNet` (network order) and `port`
// (host order).
ws_sockaddr_in inetAddress(std::uint32_t addressNet, std::uint16_t port);

class SocketCalls {
  public:
    explicit SocketCalls(SocketLayer& layer) : layer_(layer) {}

    SocketBinding& binding() { return layer_.binding(); }
    // 6600 minus the calling thread's last socket error.
    std::int32_t lastErrorCode() { return layer_.lastErrorCode(); }

    // INVALID_SOCKET when no socket can be created.
    SOCKET openUdp();
    void close(SOCKET socket);

    bool enableBroadcast(SOCKET socket);
    bool enableAddressReuse(SOCKET socket);
    bool bindTo(SOCKET socket, const ws_sockaddr_in& address);
    std::optional<ws_sockaddr_in> localAddress(SOCKET socket);
    std::optional<ws_sockaddr_in> peerAddress(SOCKET socket);

    // One datagram: 0 when every byte went out, -3271 when fewer did, else the
    // socket error code.
    std::int32_t sendDatagram(SOCKET socket, const void* data, std::uint32_t length,
                              const ws_sockaddr_in& destination);
    // One datagram into `buffer`: its length, or the socket error code (< 0).
    std::int32_t receiveDatagram(SOCKET socket, void* buffer, std::uint16_t length, ws_sockaddr_in& sender);

  private:
    bool enableOption(SOCKET socket, int option);
    std::optional<ws_sockaddr_in> addressOf(SOCKET socket, bool peer);

    SocketLayer& layer_;
};

}  // namespace kltcp
