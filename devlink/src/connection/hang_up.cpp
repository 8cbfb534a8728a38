#include "connection/hang_up.h"

#include <kltcp20_status.h>
#include <kvt/platform.h>

#include "connection/password_table.h"
#include "lifecycle/device_link.h"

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

std::int32_t hangUp(ConnectionHandle connection) {
    auto& link = DeviceLink::instance();
    if (const std::int32_t state = link.startSockets(); state != KLTCP_OK) return state;
    link.net().hangUpConnection(connection);
    PasswordTable::instance().forgetConnection(connection);
    return KLTCP_OK;
}

std::int32_t hangUpNotifying(ConnectionHandle connection) {
    notifyConnectionClosed(connection);
    return hangUp(connection);
}

}  // namespace kltcp
