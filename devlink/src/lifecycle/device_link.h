// The device link's process-wide objects: created when first needed, destroyed
// when the library is unloaded (which also stops the socket layer).
#pragma once

#include <memory>
#include <mutex>

#include "net/platform_net_manager.h"
#include "socket/socket_binding.h"
#include "socket/socket_layer.h"

namespace kltcp {

class DeviceLink {
public:
    static DeviceLink& instance();
    ~DeviceLink();

    // The socket layer; the socket library is loaded from this library's own
    // folder on the first call.
    SocketLayer& sockets();
    SocketBinding& socketBinding() { return sockets().binding(); }
    // Starts the socket library if needed; 0 or the start-up failure code.
    std::int32_t startSockets() { return sockets().startUp(); }
    // The network manager: local addresses and registrations. Its address list
    // is read when the socket library starts.
    PlatformNetManager& net() {
        sockets();
        return *net_;
    }

private:
    DeviceLink();

    std::once_flag socketsOnce_;
    std::unique_ptr<SocketBinding> binding_;
    std::unique_ptr<SocketLayer> layer_;
    std::unique_ptr<PlatformNetManager> net_;
};

}  // namespace kltcp
