// Exports: device passwords and the connection type request with its log-in.
#include <kltcp20.h>

#include "connection/connection_owner.h"
#include "connection/password_table.h"
#include "exports/export_guard.h"
#include "files/on_connection.h"
#include "login/connection_type.h"

extern "C" KLTCP_API int32_t KLTCP_SetDevicePassword(const char* deviceName, const char* password) {
    // Only the device name is checked; a null password goes on to setPassword as it is.
    if (deviceName == nullptr) return KLTCP_ERR_NULLARG;
    return kltcp::guarded([&] { return kltcp::PasswordTable::instance().setPassword(deviceName, password); });
}

extern "C" KLTCP_API int32_t KLTCP_SetConnectionType(uint32_t connection,
                                                     KLTCP_CONNECTION_TYPE_ANSWER* answer,
                                                     uint32_t connectionType, const char* text) {
    if (answer == nullptr) return KLTCP_ERR_NULLARG;
    // setConnectionType gets the connection owner and the connection number as well as the link
    // built on that number.
    return kltcp::onConnection(connection, [&](auto& link) {
        return kltcp::setConnectionType(link, kltcp::ConnectionOwner::instance(), connection, *answer,
                                        connectionType, text);
    });
}
