#include "cli_commands.h"

#include <set>
#include <string>

#include "device_table.h"
#include "fixtool/device_states.h"
#include "fixtool/fix_tool.h"
#include "fixtool/memory_device_list.h"
#include "terminal_ports.h"

namespace fixwell::cli {
namespace {

using fixtool::DeviceColumn;

// The row whose network name is exactly `name`; none when the list has none.
std::optional<std::size_t> findRow(const fixtool::MemoryDeviceList& devices, const std::string& name) {
    const auto& rows = devices.rows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].texts[static_cast<std::size_t>(DeviceColumn::NetworkName)] == name) {
            return row;
        }
    }
    return std::nullopt;
}

// Checks the named rows after a search. Returns how many named devices
// cannot be part of the run: not found, or in a state other than
// "Fix required!" and "OK!" (an "OK!" device needs nothing and passes).
unsigned checkNamedRows(fixtool::MemoryDeviceList& devices, const std::vector<std::string>& names,
                        std::FILE* out) {
    unsigned refused = 0;
    std::set<std::string> seen;
    for (const std::string& name : names) {
        if (!seen.insert(name).second) {
            continue;
        }
        const std::optional<std::size_t> row = findRow(devices, name);
        if (!row) {
            std::fprintf(out, "%s: not found by the search: fail\n", name.c_str());
            ++refused;
            continue;
        }
        if (devices.setChecked(*row, true)) {
            continue;
        }
        const std::string state = devices.text(*row, DeviceColumn::State).value_or("");
        if (state == fixtool::kStateOk) {
            std::fprintf(out, "%s: state \"%s\", nothing to fix: pass\n", name.c_str(), state.c_str());
        } else {
            std::fprintf(out, "%s: state \"%s\", cannot be fixed by this run: fail\n", name.c_str(),
                         state.c_str());
            ++refused;
        }
    }
    std::fflush(out);
    return refused;
}

class CommandRunner {
  public:
    CommandRunner(const CliOptions& options, fixtool::ToolLog& log, fixtool::ActionClock& clock,
                  Terminal terminal)
        : out_(terminal.out),
          sink_(terminal.out),
          messages_(terminal.out),
          questions_(options.answers, terminal.in, terminal.out),
          tool_(log, sink_, devices_, questions_, messages_, clock) {
        tool_.setDevicePort(options.devicePort);
    }

    int search(bool preselect) {
        tool_.searchDevices(preselect);
        printDeviceTable(devices_, out_);
        return kExitPassed;
    }

    int fix(const std::vector<std::string>& names) {
        tool_.searchDevices(false);
        const unsigned refused = checkNamedRows(devices_, names, out_);
        const fixtool::FixSummary summary = tool_.fixSelectedDevices();
        printDeviceTable(devices_, out_);
        return refused == 0 && summary.failed == 0 ? kExitPassed : kExitFailed;
    }

    int fixRemote(const std::string& nameOrAddress) {
        const fixtool::FixSummary summary = tool_.fixRemoteDevice(nameOrAddress);
        return summary.failed == 0 && summary.passed > 0 ? kExitPassed : kExitFailed;
    }

    // Every file that could not be handled is shown as a message.
    int fixFiles(const std::string& path) {
        const std::int32_t result = tool_.fixFiles(path);
        return result == 0 && messages_.shown() == 0 ? kExitPassed : kExitFailed;
    }

    int restoreFlash(const std::string& nameOrAddress, const std::string& path, bool force) {
        return tool_.restoreFlash(nameOrAddress, path, force) == 0 ? kExitPassed : kExitFailed;
    }

  private:
    std::FILE* out_;
    TerminalLogSink sink_;
    TerminalMessages messages_;
    TerminalQuestions questions_;
    fixtool::MemoryDeviceList devices_;
    fixtool::FixTool tool_;
};

}  // namespace

int runCommand(const CliOptions& options, fixtool::ToolLog& log, fixtool::ActionClock& clock,
               Terminal terminal) {
    CommandRunner runner(options, log, clock, terminal);
    switch (options.command) {
        case Command::Search:
            return runner.search(options.preselect);
        case Command::Fix:
            return runner.fix(options.names);
        case Command::FixRemote:
            return runner.fixRemote(options.names.front());
        case Command::FixFiles:
            return runner.fixFiles(options.path);
        case Command::RestoreFlash:
            return runner.restoreFlash(options.names.front(), options.path, options.force);
        case Command::Help:
            break;
    }
    std::fputs(usageText(), terminal.out);
    return kExitPassed;
}

}  // namespace fixwell::cli
