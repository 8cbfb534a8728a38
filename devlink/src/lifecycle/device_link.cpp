#include "lifecycle/device_link.h"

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
    static DeviceLink link;
    return link;
}

DeviceLink::DeviceLink() {
    // The services that the destructor still uses are created before this
    // object, so that at exit they are destroyed after it.
    platformLibraryLoader();
    platformAdapterSource();
}

DeviceLink::~DeviceLink() {
    // Stops the address monitor and destroys the registrations, then cleans
    // up the socket library.
    if (layer_) layer_->shutDown();
    net_.reset();
    layer_.reset();
    binding_.reset();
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
    });
    return *layer_;
}

}  // namespace kltcp
