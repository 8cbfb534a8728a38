#include "net/platform_net_manager.h"

#include <kltcp20_status.h>

#include <chrono>
#include <system_error>

#include "address/address_list_builder.h"
#include "net/interface_filter.h"
#include "net/port_text.h"

namespace kltcp {
namespace {

constexpr auto RescanStep = std::chrono::milliseconds(100);
constexpr int RescanSteps = 15;  // 1500 ms in all

}  // namespace

PlatformNetManager::PlatformNetManager(SocketLayer& sockets, AdapterSource& adapters)
    : calls_(sockets),
      adapters_(adapters),
      monitor_(calls_, [this](const std::atomic<bool>& stopFlag) { rescanWhenFree(stopFlag); }) {}

PlatformNetManager::~PlatformNetManager() {
    stop();
}

std::int32_t PlatformNetManager::start() {
    rescan();
    return KLTCP_OK;
}

void PlatformNetManager::stop() {
    // The monitor first: it would otherwise wait for A while we hold it.
    monitor_.stop();
    RegistrationsLock registrations(registrationsMutex_);
    for (auto& registration : registrations_) {
        std::lock_guard inUse(registration->inUse());
        registration->close();
    }
    registrations_.clear();
    nextHandle_ = 0;
}

Registration* PlatformNetManager::find(RegistrationHandle handle) {
    for (auto& registration : registrations_) {
        if (registration->handle() == handle) return registration.get();
    }
    return nullptr;
}

std::shared_ptr<Registration> PlatformNetManager::registration(RegistrationHandle handle) {
    RegistrationsLock registrations(registrationsMutex_);
    for (auto& registration : registrations_) {
        if (registration->handle() == handle) return registration;
    }
    return nullptr;
}

template <class Operation>
std::int32_t PlatformNetManager::withRegistration(RegistrationHandle handle, Operation&& operation) {
    RegistrationsLock registrations(registrationsMutex_);
    Registration* registration = find(handle);
    if (registration == nullptr) return KLTCP_ERR_NOREG;
    std::unique_lock inUse(registration->inUse());
    // The registration cannot go away while R1 is held: unregistering takes
    // A and then waits for R1.
    registrations.unlock();
    return operation(*registration);
}

std::int32_t PlatformNetManager::registerToNet(const char* portText, RegistrationHandle* handle) {
    if (handle != nullptr) *handle = NoConnection;
    if (portText == nullptr || handle == nullptr) return KLTCP_ERR_NULLARG;
    const std::uint16_t port = portFromText(portText, calls_.binding());
    if (port == 0) return KLTCP_ERR_NOPORT;

    RegistrationsLock registrations(registrationsMutex_);
    LocalAddressBook::Lock addressList = addressBook_.lock();
    WSAEVENT event = calls_.binding().WSACreateEvent();
    if (event == WSA_INVALID_EVENT) return KLTCP_ERR_NOMEM;
    auto registration = std::make_shared<Registration>(nextHandle_, nextId_, port, event, calls_);
    // Only the interfaces the user allows (the list itself keeps every address).
    interfaces_ = currentInterfaceSelection();
    registration->openSockets(selectAddresses(addressBook_.addresses(addressList), interfaces_));
    if (registrations_.empty() && !monitor_.start()) return KLTCP_ERR_SYNC;

    *handle = nextHandle_++;
    ++nextId_;
    registrations_.push_back(std::move(registration));
    return KLTCP_OK;
}

std::optional<RegistrationId> PlatformNetManager::unregisterFromNet(RegistrationHandle handle) {
    RegistrationsLock registrations(registrationsMutex_);
    std::optional<RegistrationId> removed;
    for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
        if ((*it)->handle() != handle) continue;
        {
            // Waits until the operation using it (if any) has ended.
            std::lock_guard inUse((*it)->inUse());
            (*it)->close();
        }
        removed = (*it)->id();
        registrations_.erase(it);
        break;
    }
    if (registrations_.empty()) {
        monitor_.stop();
        nextHandle_ = 0;
    }
    return removed;
}

std::optional<RegistrationId> PlatformNetManager::registrationId(RegistrationHandle handle) {
    RegistrationsLock registrations(registrationsMutex_);
    const Registration* registration = find(handle);
    if (registration == nullptr) return std::nullopt;
    return registration->id();
}

std::int32_t PlatformNetManager::broadcast(RegistrationHandle handle, const void* data, std::uint32_t length,
                                           bool mainSocketAllowed) {
    return withRegistration(handle, [&](Registration& registration) {
        return registration.broadcast(data, length, mainSocketAllowed);
    });
}

std::int32_t PlatformNetManager::sendTo(RegistrationHandle handle, const ws_sockaddr_in& destination,
                                        const void* data, std::uint32_t length) {
    // Not onto a local network that the interface setting leaves out (as read
    // when the sockets were last opened: not parsed again for every datagram).
    {
        const LocalAddressBook::Lock addressList = addressBook_.lock();
        if (onExcludedNetwork(addressBook_.addresses(addressList), interfaces_, destination.sin_addr.s_addr))
            return KLTCP_SOCKET_ERROR(WSAENETUNREACH);
    }
    return withRegistration(
        handle, [&](Registration& registration) { return registration.sendTo(destination, data, length); });
}

std::int32_t PlatformNetManager::receive(RegistrationHandle handle, void* buffer, std::uint16_t length,
                                         std::uint16_t* received, ws_sockaddr_in* sender,
                                         std::uint32_t timeoutMs) {
    if (received != nullptr) *received = 0;
    return withRegistration(handle, [&](Registration& registration) {
        return registration.receive(buffer, length, received, sender, timeoutMs);
    });
}

std::uint16_t PlatformNetManager::portOf(RegistrationHandle handle) {
    RegistrationsLock registrations(registrationsMutex_);
    const Registration* registration = find(handle);
    return registration != nullptr ? registration->port() : 0;
}

bool PlatformNetManager::isPcAddress(std::uint32_t addressNet) {
    try {
        return addressBook_.contains(addressNet);
    } catch (const std::system_error&) {
        return false;  // mutex B could not be taken
    }
}

void PlatformNetManager::rescan() {
    RegistrationsLock registrations(registrationsMutex_);
    reopenSockets(rescanHoldingRegistrations(registrations), nullptr);
}

void PlatformNetManager::rescanWhenFree(const std::atomic<bool>& stopFlag) {
    for (int step = 0; step < RescanSteps && !stopFlag; ++step) {
        RegistrationsLock registrations(registrationsMutex_, RescanStep);
        if (registrations.owns_lock()) {
            reopenSockets(rescanHoldingRegistrations(registrations), &stopFlag);
            return;
        }
    }
}

PlatformNetManager::Reopen PlatformNetManager::rescanHoldingRegistrations(RegistrationsLock& registrations) {
    Reopen reopen;
    {
        LocalAddressBook::Lock addressList = addressBook_.lock();
        std::optional<NetworkSnapshot> snapshot = adapters_.read();
        // When the platform cannot report its adapters the list stays empty
        // until the next rescan, and the registrations keep the sockets they have.
        addressBook_.replace(addressList,
                             snapshot ? buildLocalAddresses(*snapshot) : std::vector<LocalAddress>{});
        if (!snapshot) return reopen;
        interfaces_ = currentInterfaceSelection();
        reopen.addresses = selectAddresses(addressBook_.addresses(addressList), interfaces_);
    }
    reopen.registrations.assign(registrations_.begin(), registrations_.end());
    // A and B are free before any registration's R1 is awaited: a datagram
    // receive holds R1 for its whole time-out, and nothing else may stall
    // behind it.
    registrations.unlock();
    return reopen;
}

void PlatformNetManager::reopenSockets(const Reopen& reopen, const std::atomic<bool>* stopFlag) {
    for (const auto& registration : reopen.registrations) {
        std::unique_lock inUse(registration->inUse(), std::defer_lock);
        while (!inUse.try_lock_for(RescanStep)) {
            if (stopFlag != nullptr && *stopFlag) return;
        }
        // Skipped by the registration itself when it was closed meanwhile.
        registration->openSockets(reopen.addresses);
    }
}

}  // namespace kltcp
