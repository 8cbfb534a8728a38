// kvt-remote-access: makes a device reachable at a local address by relaying
// its command and data ports and its datagrams (see README.md).
#include <kvt/posix_net.h>
#include <kvt/process.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "relay.h"
#include "relay_options.h"

namespace {

kvt::remote::Relay* running = nullptr;

extern "C" void endOnSignal(int) {
    if (running != nullptr) running->stop();  // an eventfd write: safe in a handler
}

std::string reportPath(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + std::to_string(kvt_process_id()) + ".info";
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = kvt::remote::parseRelayOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "kvt-remote-access: " << error << "\n" << kvt::remote::relayUsage();
        return 2;
    }
    if (options->help) {
        std::cout << kvt::remote::relayUsage();
        return 0;
    }
    kvt::remote::RelayOptions settings = *options;
    // "-p -": the digest comes on standard input, out of sight of the process list.
    if (settings.password == "-" && !std::getline(std::cin, settings.password)) settings.password.clear();
    kvt::remote::Relay relay;
    if (const std::string failed = relay.open(settings); !failed.empty()) {
        std::cerr << "kvt-remote-access: " << failed << "\n";
        return 1;
    }
    running = &relay;
    std::signal(SIGTERM, endOnSignal);
    std::signal(SIGINT, endOnSignal);
    const std::string address = relay.localText();
    std::string report;
    if (!settings.reportFolder.empty()) {
        report = reportPath(settings.reportFolder);
        // Written whole (a file beside it, renamed), so the reader never sees half.
        if (const int written = kvt_file_replace(report.c_str(), address.data(), address.size()); written != 0) {
            std::cerr << "kvt-remote-access: cannot write " << report << "\n";
            return 1;
        }
    }
    std::cerr << "kvt-remote-access: " << settings.remote << " reachable at " << address << "\n";
    relay.run();
    running = nullptr;
    if (!report.empty()) kvt_file_delete(report.c_str());
    return 0;
}
