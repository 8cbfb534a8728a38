/*
 * Wraps the bound socket library's UDP steps so that callers get plain results: a handle or
 * INVALID_SOCKET, true or false for options and binds, optionals for addresses, and status codes
 * or byte counts for sends and receives. Errors are read from the layer on the calling thread
 * right after the call that failed.
 */
#include "net/socket_calls.h"

#include <kltcp20_status.h>

#include "address/dotted_quad.h"

namespace kltcp {
namespace {

constexpr int UdpReceiveBufferBytes = 2 * 1024 * 1024;

}  // namespace

// Only the port is converted: port 1200 is stored as the network-order bytes 0x04 0xB0, while the
// address must already be in network order.
ws_sockaddr_in inetAddress(std::uint32_t addressNet, std::uint16_t port) {
    ws_sockaddr_in address{};
    address.sin_family = WS_AF_INET;
    address.sin_port = portNetFromHost(port);
    address.sin_addr.s_addr = addressNet;
    return address;
}

SOCKET SocketCalls::openUdp() {
    const SOCKET socket = binding().socket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP);
    if (socket != INVALID_SOCKET) {
        // A search is answered by up to 500 devices at once: the platform's
        // default receive buffer holds about half of that burst. A refusal
        // only costs answers that come again in the next pass.
        const int bytes = UdpReceiveBufferBytes;
        binding().setsockopt(socket, WS_SOL_SOCKET, WS_SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                             static_cast<int>(sizeof bytes));
    }
    return socket;
}

void SocketCalls::close(SOCKET socket) {
    // Skipping INVALID_SOCKET lets callers close a slot that was never opened or was already
    // reset, as closeSockets and recreateMainSocket do.
    if (socket != INVALID_SOCKET) binding().closesocket(socket);
}

bool SocketCalls::enableOption(SOCKET socket, int option) {
    // Both options take a BOOL-sized nonzero value, and success is a zero return from setsockopt.
    const BOOL on = 1;
    return binding().setsockopt(socket, WS_SOL_SOCKET, option, reinterpret_cast<const char*>(&on),
                                static_cast<int>(sizeof on)) == 0;
}

bool SocketCalls::enableBroadcast(SOCKET socket) {
    return enableOption(socket, WS_SO_BROADCAST);
}
bool SocketCalls::enableAddressReuse(SOCKET socket) {
    return enableOption(socket, WS_SO_REUSEADDR);
}

bool SocketCalls::bindTo(SOCKET socket, const ws_sockaddr_in& address) {
    return binding().bind(socket, reinterpret_cast<const ws_sockaddr*>(&address),
                          static_cast<int>(sizeof address)) == 0;
}

// The length is in and out and starts at the structure's size. Any failure, such as asking for the
// peer of an unconnected socket, gives nullopt.
std::optional<ws_sockaddr_in> SocketCalls::addressOf(SOCKET socket, bool peer) {
    ws_sockaddr_in address{};
    int length = static_cast<int>(sizeof address);
    auto* name = reinterpret_cast<ws_sockaddr*>(&address);
    const int result =
        peer ? binding().getpeername(socket, name, &length) : binding().getsockname(socket, name, &length);
    if (result != 0) return std::nullopt;
    return address;
}

std::optional<ws_sockaddr_in> SocketCalls::localAddress(SOCKET socket) {
    return addressOf(socket, false);
}
std::optional<ws_sockaddr_in> SocketCalls::peerAddress(SOCKET socket) {
    return addressOf(socket, true);
}

std::int32_t SocketCalls::sendDatagram(SOCKET socket, const void* data, std::uint32_t length,
                                       const ws_sockaddr_in& destination) {
    const int sent = binding().sendto(socket, static_cast<const char*>(data), static_cast<int>(length), 0,
                                      reinterpret_cast<const ws_sockaddr*>(&destination),
                                      static_cast<int>(sizeof destination));
    if (sent == SOCKET_ERROR) return lastErrorCode();
    // A send that took fewer bytes than asked, for example 300 of 512, is reported as partial
    // rather than as a count.
    return static_cast<std::uint32_t>(sent) == length ? KLTCP_OK : KLTCP_ERR_PARTIAL;
}

std::int32_t SocketCalls::receiveDatagram(SOCKET socket, void* buffer, std::uint16_t length,
                                          ws_sockaddr_in& sender) {
    int senderLength = static_cast<int>(sizeof sender);
    const int received = binding().recvfrom(socket, static_cast<char*>(buffer), length, 0,
                                            reinterpret_cast<ws_sockaddr*>(&sender), &senderLength);
    // A zero-length datagram returns 0, which callers must tell apart from an error. The error is
    // read only when the call failed.
    if (received == SOCKET_ERROR) return lastErrorCode();
    return received;
}

}  // namespace kltcp
