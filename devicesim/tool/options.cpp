/*
 * Turns the kvt-devsim argument list into ProgramOptions. Each of the four known flags takes the
 * following argument as its value, `--help` or `-h` ends parsing at once, and `--fleet` must
 * appear; any failure returns nothing and leaves the reason in `error`.
 */
#include "options.h"

#include <charconv>

namespace kvt::devsim {

std::optional<ProgramOptions> parse_options(const std::vector<std::string>& arguments, std::string& error) {
    ProgramOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Returns before any later argument is checked, so `-h --bogus` still succeeds and no
        // fleet is required.
        if (name == "--help" || name == "-h") {
            options.help = true;
            return options;
        }
        if (name != "--fleet" && name != "--port" && name != "--root" && name != "--ready-file") {
            error = "unknown argument " + name;
            return std::nullopt;
        }
        // An empty next argument counts as missing, just like a flag at the end of the list.
        if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
            error = name + " needs a value";
            return std::nullopt;
        }
        const std::string& value = arguments[++i];
        // A repeated flag overwrites its earlier value.
        if (name == "--fleet") {
            options.fleet = value;
        } else if (name == "--root") {
            options.root = value;
        } else if (name == "--ready-file") {
            options.ready_file = value;
        } else {
            unsigned port = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            // The whole text must parse, so "80x", "0" and "70000" are all refused.
            if (ec != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535) {
                error = "--port needs a number from 1 to 65535";
                return std::nullopt;
            }
            options.port = static_cast<uint16_t>(port);
        }
    }
    if (options.fleet.empty()) {
        error = "--fleet is required";
        return std::nullopt;
    }
    return options;
}

}  // namespace kvt::devsim
