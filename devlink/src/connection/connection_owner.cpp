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
    if (const std::int32_t attached = link_.net().attachConnection(registration, connection);
        attached != KLTCP_OK) {
        return attached;
    }
    passwords_.recordConnection(deviceName, connection);
    return KLTCP_OK;
}

std::int32_t ConnectionOwner::close(ConnectionHandle connection, Notify notify) {
    if (notify == Notify::NetworkAccess) notifyConnectionClosed(connection);
    if (const std::int32_t state = link_.startSockets(); state != KLTCP_OK) return state;
    link_.net().hangUpConnection(connection);
    passwords_.forgetConnection(connection);
    return KLTCP_OK;
}

ConnectionIo ConnectionOwner::io() {
    return ConnectionIo(link_.connectionSockets(), *this, systemClock());
}

}  // namespace kltcp
