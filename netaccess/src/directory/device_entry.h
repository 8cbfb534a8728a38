// One device that a caller has opened, resolved or configured.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tunnel/tunnel_command.h"

namespace netvan {

class ChannelDataEngine;

inline constexpr std::int32_t kNoSession = -1;
inline constexpr std::int64_t kNoTunnelProcess = -1;

struct DeviceEntry {
    std::string deviceName;       // the key of the by-name map (any bytes)
    std::string resolverText;     // name-resolution entry handed to the device link
    std::string passwordDigest;   // 32-character digest of the password last set; empty when none
    std::shared_ptr<ChannelDataEngine> engine;  // streams channel data for the open session
    std::int64_t tunnelProcess = kNoTunnelProcess;  // running remote access tunnel
    TunnelCommand tunnelCommand;  // how to start the device's tunnel; empty: no tunnel
    std::int32_t session = kNoSession;  // the device link session open to the device
};

}  // namespace netvan
