// One registration to the network: the UDP sockets through which the device
// link broadcasts to the devices' port and receives their answers. (The TCP
// connections opened through it are the connection owner's: it closes them
// when the registration goes.)
//
// Mutex R1 (in use) is held by an operation for the whole time it uses the
// registration; R2 (sockets) while the sockets are changed or used.
#pragma once

#include <kvt/common/bounded_wait_mutex.h>
#include <kvt/winsock.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "address/local_address.h"
#include "net/net_manager.h"
#include "net/socket_calls.h"

namespace kltcp {

class Registration {
  public:
    // `event` is the registration's manual-reset socket event (owned from now on).
    Registration(RegistrationHandle handle, RegistrationId id, std::uint16_t port, WSAEVENT event,
                 SocketCalls& calls);
    // Closes the sockets (see close()).
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    RegistrationHandle handle() const { return handle_; }
    RegistrationId id() const { return id_; }
    std::uint16_t port() const { return port_; }
    kvt::BoundedWaitMutex& inUse() { return inUse_; }  // R1

    // Operations that take R2 themselves (the caller holds R1).

    // Opens the main socket and one socket per address. Sockets that fail are
    // left out silently. Nothing is re-opened when the sockets already match
    // `addresses`, and the local port learnt before is kept when it can be.
    // Nothing is opened once the registration was closed.
    void openSockets(const std::vector<LocalAddress>& addresses);
    // To 255.255.255.255 at the devices' port: through every per-address socket
    // (-5 when there is none; the result is that of the last one), or on the
    // main socket where the platform sends broadcasts there.
    std::int32_t broadcast(const void* data, std::uint32_t length, bool mainSocketAllowed);
    std::int32_t sendTo(const ws_sockaddr_in& destination, const void* data, std::uint32_t length);
    // One datagram within `timeoutMs`: 0 with its length and sender (either
    // pointer may be null), -3265 when nothing came, or an error code.
    std::int32_t receive(void* buffer, std::uint16_t length, std::uint16_t* received, ws_sockaddr_in* sender,
                         std::uint32_t timeoutMs);
    // Closes every socket and the event.
    void close();

  private:
    struct AddressSocket {
        ws_sockaddr_in bound;
        std::uint32_t maskNet;
        SOCKET socket;
        LocalAddress address;  // owned copy of the list entry
    };

    bool socketsMatch(const std::vector<LocalAddress>& addresses) const;
    void closeSockets();
    // A main socket bound to 0.0.0.0 and `port` (0: any); false when none.
    bool bindMainSocket(std::uint16_t port);
    void openMainSocket(std::uint16_t preferredPort);
    void recreateMainSocket();
    std::int32_t sendOnce(SOCKET socket, const ws_sockaddr_in& destination, const void* data,
                          std::uint32_t length);
    // Selects the sockets for the event (which also makes them non-blocking);
    // `selected` gets those that could be selected, in the order they are read.
    std::int32_t selectReadEvents(std::vector<SOCKET>& selected);
    // Receives from the first socket with a datagram waiting, per-address
    // sockets first; -3265 when none has one.
    std::int32_t takeWaitingDatagram(const std::vector<SOCKET>& selected, void* buffer, std::uint16_t length,
                                     std::uint16_t* received, ws_sockaddr_in* sender);

    const RegistrationHandle handle_;
    const RegistrationId id_;
    const std::uint16_t port_;  // host order
    SocketCalls& calls_;

    std::vector<AddressSocket> addressSockets_;
    SOCKET mainSocket_ = INVALID_SOCKET;
    ws_sockaddr_in mainBound_;
    kvt::BoundedWaitMutex inUse_;  // R1
    std::mutex sockets_;      // R2
    bool closed_ = false;     // under R2: close() ran; nothing is opened again
    WSAEVENT event_;
    // Broadcasts go out through every per-address socket. The older platform
    // family sent them on the main socket; Linux behaves as the newer family.
    const bool perAddressSending_ = true;
};

}  // namespace kltcp
