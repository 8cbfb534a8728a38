// The network manager: the PC's local address list with its monitor thread,
// and the registrations to the network with their UDP sockets. One per
// process (DeviceLink owns it). The TCP connections opened through a
// registration belong to the connection owner (connection/connection_owner.h),
// which knows each one's registration by its RegistrationId.
//
// Lock order: A (registrations), B (address list), a registration's R1 (in
// use), then its R2 (sockets).
#pragma once

#include <kvt/winsock.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kltcp {

using RegistrationHandle = std::uint32_t;
using ConnectionHandle = std::uint32_t;
inline constexpr ConnectionHandle NoConnection = 0xFFFFFFFFu;
// A registration's identity inside the process: never handed out twice, while
// a RegistrationHandle starts again at 0 once all registrations are gone.
using RegistrationId = std::uint64_t;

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
    // Removes and closes the registration; the identity of the one removed,
    // nothing when no registration has that handle.
    virtual std::optional<RegistrationId> unregisterFromNet(RegistrationHandle handle) = 0;
    // The identity of the registration with that handle, nothing when none.
    virtual std::optional<RegistrationId> registrationId(RegistrationHandle handle) = 0;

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

    // ---- local addresses ----
    // True when `addressNet` (network order) is one of the PC's addresses.
    virtual bool isPcAddress(std::uint32_t addressNet) = 0;
};

}  // namespace kltcp
