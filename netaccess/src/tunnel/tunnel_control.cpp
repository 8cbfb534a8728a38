#include "tunnel/tunnel_control.h"

#include "directory/device_directory.h"
#include "netvan20_codes.h"

namespace netvan {

std::int32_t startTunnelIfConfigured(const std::string& deviceName) {
    bool wanted = false;
    deviceDirectory().withEntry(deviceName, false, [&](DeviceEntry& entry) {
        wanted = entry.tunnelProcess == kNoTunnelProcess && !entry.tunnelCommandLine.empty();
    });
    // The tunnel program is not started by this build: a configured tunnel
    // reports that it did not start rather than a made-up success.
    return wanted ? ETHER_ERR_NOSTART : ETHER_OK;
}

void endTunnelProcess(std::int64_t /*process*/) {
    // No tunnel process is ever started by this build.
}

}  // namespace netvan
