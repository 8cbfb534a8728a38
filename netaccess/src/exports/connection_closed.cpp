// Export: the device link's call-back before it closes a connection.
#include <netvan20.h>

#include "directory/device_directory.h"
#include "frame/export_guard.h"

extern "C" NETVAN20_API int32_t Ether_ConnectionClosed(int32_t session) {
    return netvan::guarded([&]() -> int32_t {
        netvan::deviceDirectory().forgetSession(session);
        return ETHER_OK;
    });
}
