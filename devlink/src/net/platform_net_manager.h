// The network manager over the bound socket library and the platform's
// adapter list: the local address list (mutex B) with its monitor thread, and
// the registrations (mutex A) with their sockets.
#pragma once

#include <kvt/common/bounded_wait_mutex.h>

#include <list>
#include <memory>
#include <mutex>

#include "address/adapter_source.h"
#include "address/local_address_book.h"
#include "net/address_monitor.h"
#include "net/interface_filter.h"
#include "net/net_manager.h"
#include "net/registration.h"
#include "net/socket_calls.h"
#include "socket/socket_layer.h"

namespace kltcp {

class PlatformNetManager final : public NetManager {
  public:
    PlatformNetManager(SocketLayer& sockets, AdapterSource& adapters);
    ~PlatformNetManager() override;

    std::int32_t start() override;
    void stop() override;

    // Sets *handle to -1 first; -9, -3272 (port 0), -1 (no event object),
    // -5 (no monitor thread), else 0 with the new handle.
    std::int32_t registerToNet(const char* portText, RegistrationHandle* handle) override;
    std::optional<RegistrationId> unregisterFromNet(RegistrationHandle handle) override;
    std::optional<RegistrationId> registrationId(RegistrationHandle handle) override;

    std::int32_t broadcast(RegistrationHandle handle, const void* data, std::uint32_t length,
                           bool mainSocketAllowed) override;
    std::int32_t sendTo(RegistrationHandle handle, const ws_sockaddr_in& destination, const void* data,
                        std::uint32_t length) override;
    std::int32_t receive(RegistrationHandle handle, void* buffer, std::uint16_t length,
                         std::uint16_t* received, ws_sockaddr_in* sender, std::uint32_t timeoutMs) override;
    std::uint16_t portOf(RegistrationHandle handle) override;

    bool isPcAddress(std::uint32_t addressNet) override;

    // The registration with that handle (nullptr when none); it stays valid
    // while held, also after it was unregistered (then closed).
    std::shared_ptr<Registration> registration(RegistrationHandle handle);

    // The local address list (the exports copy it and look addresses up).
    LocalAddressBook& addresses() { return addressBook_; }
    // Reads the adapters again and re-opens every registration's sockets.
    void rescan();

  private:
    using RegistrationsLock = std::unique_lock<kvt::BoundedWaitMutex>;

    Registration* find(RegistrationHandle handle);
    // Runs `operation` on the registration under its R1 (A is released first);
    // -3280 when there is no such registration.
    template <class Operation>
    std::int32_t withRegistration(RegistrationHandle handle, Operation&& operation);
    // What a rescan re-opens: the registrations of the moment and a copy of
    // the new address list.
    struct Reopen {
        std::vector<std::shared_ptr<Registration>> registrations;
        std::vector<LocalAddress> addresses;
    };
    // With A held: reads the adapters, replaces the list (under B) and
    // releases A.
    Reopen rescanHoldingRegistrations(RegistrationsLock& registrations);
    // Each registration under its own R1, without A or B; gives up when the
    // stop flag (if any) is set.
    void reopenSockets(const Reopen& reopen, const std::atomic<bool>* stopFlag);
    // The monitor's pass: takes A in steps of 100 ms for at most 1500 ms.
    void rescanWhenFree(const std::atomic<bool>& stopFlag);

    SocketCalls calls_;
    AdapterSource& adapters_;
    kvt::BoundedWaitMutex registrationsMutex_;  // A
    LocalAddressBook addressBook_;         // B
    InterfaceSelection interfaces_;        // under B: the interface setting as last read
    // Shared, so that a rescan can re-open a registration after releasing A.
    std::list<std::shared_ptr<Registration>> registrations_;
    RegistrationHandle nextHandle_ = 0;
    RegistrationId nextId_ = 0;  // under A; never starts again
    AddressMonitor monitor_;
};

}  // namespace kltcp
