// One simulated device: its settings from the fleet file, its memory, its file
// system and its fault knobs. Shared by all connections and datagrams of the
// device; everything that changes at run time is thread-safe.
#pragma once

#include <mutex>
#include <string>

#include "kvt/devsim/faults.h"
#include "kvt/devsim/file_sandbox.h"
#include "kvt/devsim/fleet.h"
#include "kvt/devsim/memory.h"
#include "kvt/devsim/request_log.h"
#include "kvt/devsim/restart_state.h"

namespace kvt::devsim {

class Device {
  public:
    // `port`: the TCP and UDP port the device is served on.
    Device(DeviceConfig config, FileSandbox files, uint16_t port = 1200);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The settings the device started with.
    const DeviceConfig& config() const { return config_; }
    const std::string& name() const { return config_.name; }
    uint32_t address_net() const { return config_.address_net; }
    uint16_t port() const { return port_; }

    // The long name can be changed by clients.
    std::string long_name() const;
    void set_long_name(std::string long_name);

    DeviceMemory& memory() { return memory_; }
    const FileSandbox& files() const { return files_; }
    FaultSwitch& faults() { return faults_; }
    // The latest requests of all connections, for tests.
    RequestLog& requests() { return requests_; }
    // The restart after a reboot request (FaultKnobs::restart_ms).
    RestartState& restart() { return restart_; }
    const RestartState& restart() const { return restart_; }

  private:
    const DeviceConfig config_;
    const FileSandbox files_;
    const uint16_t port_;
    DeviceMemory memory_;
    FaultSwitch faults_;
    RequestLog requests_;
    RestartState restart_;
    mutable std::mutex mutex_;
    std::string long_name_;
};

}  // namespace kvt::devsim
