// kvt-devsim: serves the devices of a fleet file until SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "kvt/devsim/channel_data.h"
#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/ipv4.h"
#include "kvt/devsim/simulator.h"
#include "options.h"

namespace {

using namespace kvt::devsim;

// Written under a temporary name and renamed, so a poller never reads half a file.
bool write_ready_file(const std::string& path, const std::string& text) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << text;
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    return !ec;
}

int run(const ProgramOptions& options) {
    // Blocked before any thread starts, so every thread inherits the mask and
    // the signals wait for sigwait below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    FleetError fleet_error;
    auto fleet = load_fleet(options.fleet, fleet_error);
    if (!fleet) {
        std::cerr << "kvt-devsim: " << options.fleet << ": " << fleet_error.text() << '\n';
        return 2;
    }
    SimulatorOptions simulator_options;
    simulator_options.port = options.port;
    simulator_options.root = options.root;
    // The device protocol with channel data streaming on the data connections.
    Dispatcher dispatcher = device_protocol();
    const std::shared_ptr<ChannelStreams> streams = add_channel_data(dispatcher);
    Simulator simulator(std::move(*fleet), dispatcher, simulator_options);
    std::string error;
    if (!simulator.start(error)) {
        std::cerr << "kvt-devsim: " << error << '\n';
        return 1;
    }

    std::string listening;
    for (const Device* device : simulator.devices()) {
        listening += device->name() + " listening on " + format_ipv4(device->address_net()) + ":" +
                     std::to_string(simulator.port()) +
                     (device->config().netbios ? " (udp, tcp, netbios)" : " (udp, tcp)") + ", files in " +
                     device->files().root().string() + "\n";
    }
    std::cout << listening << std::flush;
    if (!options.ready_file.empty() && !write_ready_file(options.ready_file, listening)) {
        std::cerr << "kvt-devsim: cannot write " << options.ready_file << '\n';
        streams->stop();
        return 1;
    }

    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    streams->stop();  // before the simulator, whose devices the streams refer to
    simulator.stop();
    if (!options.ready_file.empty()) {
        std::error_code ec;
        std::filesystem::remove(options.ready_file, ec);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string error;
        const auto options = parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
        if (!options) {
            std::cerr << "kvt-devsim: " << error << '\n' << kUsage;
            return 2;
        }
        if (options->help) {
            std::cout << kUsage;
            return 0;
        }
        return run(*options);
    } catch (const std::exception& failure) {
        std::cerr << "kvt-devsim: " << failure.what() << '\n';
        return 1;
    }
}
