// The remote access tunnel of a device as the sessions see it: started by the
// status query where one is configured, ended when the entry goes.
#pragma once

#include <cstdint>
#include <string>

namespace netvan {

// Starts the device's tunnel when its entry has a command line and no running
// tunnel. 0 when nothing had to start or it started; else its status code.
std::int32_t startTunnelIfConfigured(const std::string& deviceName);

// Terminates a tunnel process (exit code 0) and closes its handle.
void endTunnelProcess(std::int64_t process);

}  // namespace netvan
