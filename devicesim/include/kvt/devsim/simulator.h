// A running fleet: every device on its own address with a UDP socket and a
// TCP listening socket on the same port, all served by this one process.
//
//   Simulator simulator(fleet, device_protocol(), {.port = 1200});
//   if (!simulator.start(error)) ...
//   simulator.device("KVT-FIX1")->faults().set(knobs);   // at run time
//   simulator.stop();                                      // also done by the destructor
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvt/devsim/device.h"
#include "kvt/devsim/dispatch.h"
#include "kvt/devsim/fleet.h"

namespace kvt::devsim {

struct SimulatorOptions {
    uint16_t port = 1200;            // TCP and UDP port of every device
    std::filesystem::path root;      // devices' files below root/<name>; empty: a fresh
                                     // temporary folder that is removed at stop
    bool broadcast_listener = true;  // take datagrams sent to broadcast addresses
    // One line per notable event, called from the service threads; empty: standard error.
    std::function<void(std::string_view)> log;
};

class Simulator {
  public:
    Simulator(Fleet fleet, Dispatcher dispatcher, SimulatorOptions options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates the devices and binds all their sockets, then starts serving.
    // All or nothing: on failure nothing stays open and `error` says why.
    bool start(std::string& error);
    // Ends every connection, joins every thread, closes every socket. Idempotent.
    void stop();
    bool running() const;

    // By name, without regard to case; nullptr when unknown or not started.
    Device* device(std::string_view name) const;
    std::vector<Device*> devices() const;
    const std::filesystem::path& root() const;
    uint16_t port() const;

  private:
    struct Running;
    bool start_running(std::string& error);
    Fleet fleet_;
    Dispatcher dispatcher_;
    SimulatorOptions options_;
    std::unique_ptr<Running> running_;
};

}  // namespace kvt::devsim
