#include "connection/connection_owner.h"

#include <kltcp20_status.h>
#include <kvt/platform.h>

#include "base/clock.h"
#include "lifecycle/immortal.h"

namespace kltcp {

void notifyConnectionClosed(ConnectionHandle connection) {
    using ConnectionClosed = std::int32_t (*)(std::int32_t session);
    // The reference keeps the library loaded for the call, also when another
    // thread unloads it meanwhile.
    void* library = nullptr;
    if (void* symbol = kvt_loaded_symbol_held(ConnectionClosedFunctionName, &library)) {
        // The session handle of a TCP/IP session is the connection handle.
        reinterpret_cast<ConnectionClosed>(symbol)(static_cast<std::int32_t>(connection));
        kvt_library_free(library);
    }
}

ConnectionOwner& ConnectionOwner::instance() {
    // Never destroyed, like the objects it works on: a transfer that fails
    // while the process exits still closes through it.
    static Immortal<ConnectionOwner> owner(DeviceLink::instance(), PasswordTable::instance());
    return owner.get();
}

std::int32_t ConnectionOwner::adopt(RegistrationHandle registration, ConnectionHandle connection,
                                    std::string_view deviceName) {
    if (connection == NoConnection) return KLTCP_ERR_NOTSOCK;
    const std::lock_guard lock(mutex_);
    // Asked under the owner's lock: an unregistering that removes the
    // registration now closes its connections only after this one is in.
    const std::optional<RegistrationId> id = link_.net().registrationId(registration);
    if (!id) return KLTCP_ERR_NOREG;
    ConnectionState state{*id, passwords_.useOf(deviceName)};
    if (state.password) {
        // The name's password goes with its latest connection only.
        for (auto& [handle, other] : connections_) {
            if (other.password && other.password->name == state.password->name) other.password.reset();
        }
    }
    // A handle is not handed out again while its connection is open; a state
    // left under it (a socket closed outside the owner) is stale.
    connections_[connection] = std::move(state);
    return KLTCP_OK;
}

std::vector<ConnectionHandle> ConnectionOwner::takeOut(
    const std::function<bool(ConnectionHandle, const ConnectionState&)>& ends) {
    std::vector<ConnectionHandle> taken;
    const std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (ends(it->first, it->second)) {
            taken.push_back(it->first);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void ConnectionOwner::finish(const std::vector<ConnectionHandle>& connections) {
    if (connections.empty()) return;
    SocketBinding& sockets = link_.connectionSockets();
    for (const ConnectionHandle connection : connections) {
        sockets.shutdown(connection, WS_SD_BOTH);
        sockets.closesocket(connection);
    }
}

std::int32_t ConnectionOwner::close(ConnectionHandle connection, Notify notify) {
    if (notify == Notify::NetworkAccess) notifyConnectionClosed(connection);
    if (const std::int32_t state = link_.startSockets(); state != KLTCP_OK) return state;
    finish(takeOut([connection](ConnectionHandle handle, const ConnectionState&) { return handle == connection; }));
    return KLTCP_OK;
}

std::int32_t ConnectionOwner::unregister(RegistrationHandle registration) {
    if (const std::int32_t state = link_.startSockets(); state != KLTCP_OK) return state;
    if (const std::optional<RegistrationId> removed = link_.net().unregisterFromNet(registration)) {
        finish(takeOut([id = *removed](ConnectionHandle, const ConnectionState& state) {
            return state.registration == id;
        }));
    }
    return KLTCP_OK;
}

void ConnectionOwner::closeAll() {
    finish(takeOut([](ConnectionHandle, const ConnectionState&) { return true; }));
}

std::optional<std::string> ConnectionOwner::passwordFor(ConnectionHandle connection) {
    std::optional<PasswordUse> use;
    {
        const std::lock_guard lock(mutex_);
        const auto found = connections_.find(connection);
        if (found == connections_.end() || !found->second.password) return std::nullopt;
        use = found->second.password;
    }
    return passwords_.passwordOf(*use);
}

ConnectionIo ConnectionOwner::io() {
    return ConnectionIo(link_.connectionSockets(), *this, systemClock());
}

}  // namespace kltcp
