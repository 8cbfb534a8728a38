// The device link's socket objects: the binding of the socket library, the
// socket layer with its start state, and the network manager. Made on first
// use and never destroyed by the C++ run-time, so that the address monitor,
// which may still run while the static objects are destroyed at process exit,
// never meets a destroyed object. The library's end (library_lifecycle.h)
// shuts them down and destroys them; nothing of the library runs after it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "lifecycle/immortal.h"
#include "net/platform_net_manager.h"
#include "socket/socket_binding.h"
#include "socket/socket_layer.h"

namespace kltcp {

class DeviceLink {
  public:
    static DeviceLink& instance();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // The socket layer; the socket library is loaded from this library's own
    // folder on the first call.
    SocketLayer& sockets();
    SocketBinding& socketBinding() { return sockets().binding(); }
    // The binding for transfers on connections: after the end an inert one
    // without a socket library (every call fails), never freed memory.
    SocketBinding& connectionSockets();
    // Starts the socket library if needed; 0 or the start-up failure code
    // (KLTCP_ERR_SYNC once the library has ended).
    std::int32_t startSockets();
    // The network manager: local addresses and registrations. Its address list
    // is read when the socket library starts.
    PlatformNetManager& net() {
        sockets();
        return *net_;
    }

    // The library's end: stops the address monitor, destroys every
    // registration, cleans up the socket library when it was started and sets
    // the start state to KLTCP_ERR_SYNC; then destroys the network manager,
    // the socket layer and the binding (which lets the socket library go).
    void end();

  private:
    friend class Immortal<DeviceLink>;
    DeviceLink() = default;

    std::once_flag socketsOnce_;
    std::atomic<bool> created_{false};
    std::atomic<bool> ended_{false};
    std::unique_ptr<SocketBinding> binding_;
    std::unique_ptr<SocketLayer> layer_;
    std::unique_ptr<PlatformNetManager> net_;
    SocketBinding inert_{std::string(), platformLibraryLoader()};
};

}  // namespace kltcp
