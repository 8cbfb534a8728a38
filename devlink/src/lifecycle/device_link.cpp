#include "lifecycle/device_link.h"

#include <kltcp20_status.h>
#include <kvt/platform.h>

#include <array>
#include <string>

#include "address/platform_adapter_source.h"

namespace kltcp {
namespace {

// The folder this library was loaded from; empty when it cannot be told.
std::string ownDirectory() {
    std::array<char, 4096> dir{};
    if (kvt_module_dir(reinterpret_cast<const void*>(&DeviceLink::instance), dir.data(), dir.size()) < 0) {
        return {};
    }
    return dir.data();
}

}  // namespace

DeviceLink& DeviceLink::instance() {
    // Never destroyed: see the header.
    static Immortal<DeviceLink> link;
    return link.get();
}

SocketLayer& DeviceLink::sockets() {
    std::call_once(socketsOnce_, [this] {
        std::string dir = ownDirectory();
        // Never searched for by bare name: only the copy beside this library counts.
        std::string path = dir.empty() ? std::string() : dir + "/" + SocketLibraryFileName;
        binding_ = std::make_unique<SocketBinding>(path, platformLibraryLoader());
        SocketLayerHooks hooks;
        hooks.startNetManager = [this] { return net_->start(); };
        hooks.stopNetManager = [this] { net_->stop(); };
        layer_ = std::make_unique<SocketLayer>(*binding_, std::move(hooks));
        net_ = std::make_unique<PlatformNetManager>(*layer_, platformAdapterSource());
        created_ = true;
    });
    return *layer_;
}

SocketBinding& DeviceLink::connectionSockets() {
    if (ended_) return inert_;
    return socketBinding();
}

std::int32_t DeviceLink::startSockets() {
    // After the end nothing starts again, also when the layer was never made.
    if (ended_) return KLTCP_ERR_SYNC;
    return sockets().startUp();
}

void DeviceLink::end() {
    ended_ = true;
    if (!created_) return;
    layer_->shutDown();
    net_.reset();
    layer_.reset();
    binding_.reset();
}

}  // namespace kltcp
