/*
 * Starts and stops a simulated fleet. start builds a Running that owns the run folder, the devices
 * and the TCP, UDP and NetBIOS services, and sets up a sandbox and listeners for each device. The
 * Running is kept only when every step succeeds. A failure or an exception destroys the half-built
 * Running, whose destructor triggers the stop signal, joins the services and removes a folder it
 * made. stop ends a run once, but the ended Running stays held, so device lookups and root still
 * answer while running reports false, and a second start is refused.
 */
#include "kvt/devsim/simulator.h"

#include <strings.h>
#include <algorithm>
#include <iostream>
#include <mutex>

#include "netbios/netbios_service.h"
#include "run_folder.h"
#include "stop_signal.h"
#include "tcp_service.h"
#include "udp_service.h"

namespace kvt::devsim {

struct Simulator::Running {
    Running(const Dispatcher& dispatcher, const LogSink& log)
        : tcp(dispatcher, stop, log), udp(dispatcher, stop, log), netbios(dispatcher, stop, log) {}
    // Whatever way a run ends (stop, failed start, exception), it ends completely.
    ~Running() { end(); }
    void end() {
        // The stop is triggered before the joins so that the service threads see it and return;
        // the folder is removed only after every service has been joined.
        stop.trigger();
        tcp.join();
        udp.join();
        netbios.join();
        if (remove_root) {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
            // Clearing the flag keeps a second end, such as the destructor's after stop, from
            // removing the folder again.
            remove_root = false;
        }
    }

    std::filesystem::path root;
    // Set only for a folder this run made; a root given in the options is never removed.
    bool remove_root = false;
    std::vector<std::unique_ptr<Device>> devices;
    StopSignal stop;  // declared before the services, which refer to it
    TcpService tcp;
    UdpService udp;
    netbios::NetbiosService netbios;  // devices in NetBIOS mode
    // Set by Simulator::stop; the Running itself stays alive after that.
    bool stopped = false;
};

Simulator::Simulator(Fleet fleet, Dispatcher dispatcher, SimulatorOptions options)
    : fleet_(std::move(fleet)), dispatcher_(std::move(dispatcher)), options_(std::move(options)) {
    if (!options_.log) {
        options_.log = [](std::string_view line) {
            // Every simulator's default log shares this one static mutex, so lines from service
            // threads do not interleave.
            static std::mutex one_line_at_a_time;
            std::lock_guard lock(one_line_at_a_time);
            std::cerr << "kvt-devsim: " << line << '\n';
        };
    }
}

Simulator::~Simulator() {
    stop();
}

bool Simulator::start(std::string& error) {
    try {
        return start_running(error);
    } catch (const std::exception& failure) {
        // Exceptions thrown while starting become the error text instead of leaving start.
        error = std::string("cannot start: ") + failure.what();
        return false;
    }
}

bool Simulator::start_running(std::string& error) {
    if (running_) {
        error = "already started";
        return false;
    }
    auto run = std::make_unique<Running>(dispatcher_, options_.log);
    // An empty root option means a fresh temporary folder, which is removed when the run ends.
    if (options_.root.empty()) {
        const auto folder = make_run_folder(error);
        if (!folder) return false;
        run->root = *folder;
        run->remove_root = true;
    } else {
        run->root = options_.root;
    }
    // Every early return below destroys `run`, which closes and removes what it holds.
    if (!run->stop.open(error)) return false;
    for (const DeviceConfig& config : fleet_.devices) {
        // Each device gets its own sandbox, a folder named after it below the root.
        auto files = FileSandbox::open(run->root / config.name, error);
        if (!files) return false;
        // Devices are held by unique_ptr, so the references handed to the services stay valid as
        // the vector grows.
        auto& device =
            *run->devices.emplace_back(std::make_unique<Device>(config, std::move(*files), options_.port));
        // TCP first: it refuses a second listener, so a port held by another simulator shows here.
        if (!run->tcp.listen(device, options_.port, error) ||
            !run->udp.bind_device(device, options_.port, error))
            return false;
        run->netbios.add(device);
    }
    // The shared broadcast socket is bound only when the options ask for it.
    if (options_.broadcast_listener && !run->udp.bind_broadcast(options_.port, error)) return false;
    // NetBIOS starts only after every device has been added, and TCP and UDP start only if NetBIOS
    // did.
    if (!run->netbios.start(error)) return false;
    run->tcp.start();
    run->udp.start();
    // Only a fully started run is kept.
    running_ = std::move(run);
    return true;
}

void Simulator::stop() {
    // Stopping twice, or before a start, does nothing.
    if (!running_ || running_->stopped) return;
    running_->stopped = true;
    running_->end();
}

bool Simulator::running() const {
    return running_ && !running_->stopped;
}

Device* Simulator::device(std::string_view name) const {
    if (!running_) return nullptr;
    for (const auto& device : running_->devices) {
        const std::string& own = device->name();
        // Names compare sizes first and then ignore ASCII case; for example, "rig1" finds "RIG1".
        if (own.size() == name.size() && strncasecmp(own.data(), name.data(), name.size()) == 0)
            return device.get();
    }
    return nullptr;
}

std::vector<Device*> Simulator::devices() const {
    std::vector<Device*> all;
    if (running_) {
        for (const auto& device : running_->devices) all.push_back(device.get());
    }
    return all;
}

const std::filesystem::path& Simulator::root() const {
    // A static empty path gives a lasting reference to return when no run was ever started.
    static const std::filesystem::path none;
    return running_ ? running_->root : none;
}

uint16_t Simulator::port() const {
    return options_.port;
}

}  // namespace kvt::devsim
