// A device host of the multi-host tests: a child process in a network
// namespace of its own, reached through one end of a veth pair whose other end
// is a port of the PC's bridge, serving its devices with kvt-devsim. Only for
// use inside scripts/isolated.sh, where the test is root in a private
// namespace and every link it makes disappears with it.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kltcp::test {

// Runs `command` through the shell, its output discarded; true when it exits 0.
bool runQuietly(const std::string& command);

// A bridge of the PC with `address` ("10.77.0.1/24"), up; false when any step fails.
bool makeBridge(const std::string& bridge, const std::string& address);

class DeviceHost {
  public:
    // `bridgePort` names the PC's end of the veth pair (enslaved to `bridge`);
    // the host's end is "kvtdev0" with `addresses` ("10.77.0.2/24", ...).
    DeviceHost(std::string bridgePort, std::vector<std::string> addresses);
    ~DeviceHost();
    DeviceHost(const DeviceHost&) = delete;
    DeviceHost& operator=(const DeviceHost&) = delete;

    // Starts the host and its fleet on UDP/TCP `port`, attached to `bridge`;
    // false with `error` set when it does not come up within the bound.
    bool start(const std::string& fleetText, std::uint16_t port, const std::string& bridge,
               std::string& error);

    // Every UDP datagram that reached the host's namespace so far (delivered,
    // to no socket, or in error), from the kernel's counters of that namespace;
    // nothing when they cannot be read.
    std::optional<std::uint64_t> udpDatagramsReceived() const;

  private:
    bool hasOwnNamespace() const;
    std::string childErrors() const;
    void stop();

    std::string bridgePort_;
    std::vector<std::string> addresses_;
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

}  // namespace kltcp::test
