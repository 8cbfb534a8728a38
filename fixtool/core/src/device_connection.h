// A TCP connection to a device, hung up when it goes out of scope.
#ifndef FIXTOOL_SRC_DEVICE_CONNECTION_H
#define FIXTOOL_SRC_DEVICE_CONNECTION_H

#include <cstdint>
#include <string>

#include "fixtool/action_context.h"
#include "fixtool/device_link.h"

namespace fixtool {

class DeviceConnection {
  public:
    explicit DeviceConnection(DeviceLink& link) : link_(link) {}
    ~DeviceConnection() { close(); }
    DeviceConnection(const DeviceConnection&) = delete;
    DeviceConnection& operator=(const DeviceConnection&) = delete;

    // NetCall; on failure the connection stays closed.
    std::int32_t open(std::uint32_t registration, const std::string& name, const std::string& portText) {
        close();
        return link_.call(registration, name, portText, handle_);
    }
    void close() noexcept {
        if (handle_ != kNoHandle) {
            link_.hangup(handle_);
            handle_ = kNoHandle;
        }
    }
    std::uint32_t handle() const noexcept { return handle_; }

  private:
    DeviceLink& link_;
    std::uint32_t handle_ = kNoHandle;
};

}  // namespace fixtool

#endif
