/*
 * Creates the process-wide discovery objects on first use and hands out shared ones owned
 * elsewhere. The resolver and the host-name lookup are each built once under a `std::call_once`
 * flag. The network manager and socket binding come from `DeviceLink`. `resolveHost` combines the
 * lookup, the clock and the resolver so that the slow-lookup rule applies.
 */
#include "discovery/discovery_context.h"

#include <kvt/platform.h>

#include <array>

#include "lifecycle/device_link.h"

namespace kltcp {

std::string resolverFilePath() {
    std::array<char, 4096> dir{};
    // Passing this function's own address asks for the folder of the module that holds it. A
    // negative result gives the empty path rather than a bare file name.
    if (kvt_module_dir(reinterpret_cast<const void*>(&resolverFilePath), dir.data(), dir.size()) < 0)
        return {};
    return std::string(dir.data()) + "/" + std::string(ResolverFileName);
}

Discovery& Discovery::instance() {
    static Discovery discovery;
    return discovery;
}

NameResolver& Discovery::resolver() {
    // `call_once` makes concurrent first callers share one resolver; later calls only dereference
    // it.
    std::call_once(resolverOnce_,
                   [this] { resolver_ = std::make_unique<NameResolver>(resolverFilePath(), clock()); });
    return *resolver_;
}

NetManager& Discovery::net() {
    return DeviceLink::instance().net();
}

HostNameLookup& Discovery::hostNames() {
    std::call_once(hostNamesOnce_, [this] {
        // The lookup uses `DeviceLink`'s socket binding, so it depends on the same socket library
        // as connections.
        hostNames_ = std::make_unique<SocketHostNameLookup>(DeviceLink::instance().socketBinding());
    });
    return *hostNames_;
}

std::optional<std::uint32_t> Discovery::resolveHost(const std::string& name) {
    return resolveHostName(hostNames(), clock(), resolver(), name);
}

}  // namespace kltcp
