// The network manager: the PC's local address list with its monitor thread,
// and the registrations to the network with their UDP sockets and attached TCP
// connections. One per process (DeviceLink owns it).
//
// Lock order: A (registrations), B (address list), a registration's R1 (in
// use), then its R2 (sockets).
#pragma once

#include <kvt/winsock.h>

#include <cstdint>
#include <vector>

namespace kltcp {

using RegistrationHandle = std::uint32_t;
using ConnectionHandle = std::uint32_t;
inline constexpr ConnectionHandle NoConnection = 0xFFFFFFFFu;

class NetManager {
  public:
    virtual ~NetManager() = default;

    // Creates the mutexes and scans the local addresses (run by the socket
    // layer's start-up): 0, or -5.
    virtual std::int32_t start() = 0;
    // Stops the address monitor and destroys every registration (library unload).
    virtual void stop() = 0;

    // ---- registrations ----
    virtual std::int32_t registerToNet(const char* portText, RegistrationHandle* handle) = 0;
    virtual std::int32_t unregisterFromNet(RegistrationHandle handle) = 0;

    // Datagram operations; -3280 for an unknown handle.
    virtual std::int32_t broadcast(RegistrationHandle handle, const void* data, std::uint32_t length,
                                   bool mainSocketAllowed) = 0;
    virtual std::int32_t sendTo(RegistrationHandle handle, const ws_sockaddr_in& destination,
                                const void* data, std::uint32_t length) = 0;
    // One datagram within `timeoutMs`: 0 with its length and sender, -3265 when
    // nothing came, or an error code.
    virtual std::int32_t receive(RegistrationHandle handle, void* buffer, std::uint16_t length,
                                 std::uint16_t* received, ws_sockaddr_in* sender,
                                 std::uint32_t timeoutMs) = 0;
    // The registration's device port (host order), 0 for an unknown handle.
    virtual std::uint16_t portOf(RegistrationHandle handle) = 0;

    // TCP connections opened through a registration.
    virtual std::int32_t attachConnection(RegistrationHandle handle, ConnectionHandle connection) = 0;
    // Shuts down and closes the connection when a registration holds it.
    virtual bool hangUpConnection(ConnectionHandle connection) = 0;

    // ---- local addresses ----
    // True when `addressNet` (network order) is one of the PC's addresses.
    virtual bool isPcAddress(std::uint32_t addressNet) = 0;
};

}  // namespace kltcp
