// The command line of kvt-devsim.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvt::devsim {

struct ProgramOptions {
    std::string fleet;
    uint16_t port = 1200;
    std::string root;        // empty: a temporary folder for this run
    std::string ready_file;  // empty: none
    bool help = false;
};

inline constexpr const char* kUsage =
    "usage: kvt-devsim --fleet FILE [--port N] [--root DIR] [--ready-file PATH]\n"
    "  --fleet FILE       the devices to serve (format: devicesim/README.md)\n"
    "  --port N           TCP and UDP port of every device (default 1200)\n"
    "  --root DIR         keep the devices' files in DIR/<name> (default: a temporary\n"
    "                     folder, removed at exit)\n"
    "  --ready-file PATH  written once every device listens, removed at exit\n"
    "Stops cleanly on SIGTERM or SIGINT.\n";

// Nothing, with the reason in `error`, when the arguments are wrong.
std::optional<ProgramOptions> parse_options(const std::vector<std::string>& arguments, std::string& error);

}  // namespace kvt::devsim
