// The set-up every device command needs: the profile read, a registration to
// the network on the devices' port (TCP/IP, or NetBIOS with --netbios), and
// sessions to devices by name, each undone when its object ends.
#ifndef KVT_DEVICE_LINK_H
#define KVT_DEVICE_LINK_H

#include <cstdint>
#include <string>

#include "tool_context.h"

namespace kvt::tool {

class NetworkRegistration {
  public:
    explicit NetworkRegistration(const GlobalOptions& options);
    ~NetworkRegistration();
    NetworkRegistration(const NetworkRegistration&) = delete;
    NetworkRegistration& operator=(const NetworkRegistration&) = delete;

    uint32_t handle() const noexcept { return handle_; }
    bool netbios() const noexcept { return netbios_; }

  private:
    bool netbios_;
    uint32_t handle_ = 0xFFFFFFFFu;
};

// Throws a usage error when --netbios is given to a command that the
// libraries offer over TCP/IP only.
void requireTcpIp(const GlobalOptions& options, const std::string& command);

class DeviceSession {
  public:
    // Opens a session to device `name` (a failure throws Failure).
    DeviceSession(const NetworkRegistration& network, const std::string& name);
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    int32_t handle() const noexcept { return session_; }
    // The device link connection of a TCP/IP session.
    uint32_t connection() const noexcept { return static_cast<uint32_t>(session_); }
    // After a transfer failure the device link has closed the connection itself.
    void forget() noexcept { open_ = false; }

  private:
    int32_t session_ = -1;
    bool open_ = false;
};

}  // namespace kvt::tool

#endif
