#include "connection/hang_up.h"

#include <kltcp20_status.h>
#include <kvt/platform.h>

#include "lifecycle/device_link.h"

namespace kltcp {

void notifyConnectionClosed(ConnectionHandle connection) {
    using ConnectionClosed = std::int32_t (*)(std::int32_t session);
    if (void* symbol = kvt_loaded_symbol(ConnectionClosedFunctionName)) {
        // The session handle of a TCP/IP session is the connection handle.
        reinterpret_cast<ConnectionClosed>(symbol)(static_cast<std::int32_t>(connection));
    }
}

std::int32_t hangUp(ConnectionHandle connection) {
    auto& link = DeviceLink::instance();
    if (const std::int32_t state = link.startSockets(); state != KLTCP_OK) return state;
    link.net().hangUpConnection(connection);
    return KLTCP_OK;
}

std::int32_t hangUpNotifying(ConnectionHandle connection) {
    notifyConnectionClosed(connection);
    return hangUp(connection);
}

}  // namespace kltcp
