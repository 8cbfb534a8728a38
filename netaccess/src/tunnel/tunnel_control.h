// The remote access tunnel of a device as the sessions see it: started by the
// status query where one is configured, ended when the entry goes or the
// device is deselected.
#pragma once

#include <cstdint>
#include <string>

#include "tunnel/tunnel_start.h"

namespace netvan {

// Starts the device's tunnel when its entry has a command and no running
// tunnel, registering the tunnel's address with the device link. 0 when
// nothing had to start or it started; else -5 or -103 (nothing left running).
std::int32_t startTunnelIfConfigured(const std::string& deviceName);

// Ends the device's running tunnel (the entry and its command stay); false
// when it had none.
bool stopTunnel(const std::string& deviceName);

// Terminates a tunnel process and reaps it.
void endTunnelProcess(std::int64_t process);

// The services that starts use (tests shorten the report wait).
TunnelServices& tunnelServices();

}  // namespace netvan
