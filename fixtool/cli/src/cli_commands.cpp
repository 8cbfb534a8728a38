/*
 * Runs one parsed command of fixwell-cli against the fix tool and, when --json is given, wraps
 * that run in a JSON report. runCommand builds the report frame and hands control to runAction,
 * which builds a CommandRunner. The runner owns the terminal ports and the in-memory device list
 * and wires them into one FixTool. search and fix first search, note each found row in the report
 * and print the device table. fix then checks the named rows through checkNamedRows before it
 * fixes the checked ones. Each command turns its outcome into kExitPassed or kExitFailed.
 */
#include "cli_commands.h"

#include <set>
#include <string>

#include "device_table.h"
#include "fixtool/device_states.h"
#include "fixtool/fix_tool.h"
#include "fixtool/memory_device_list.h"
#include "fixtool/run_report.h"
#include "json_report.h"
#include "terminal_ports.h"

namespace fixwell::cli {
namespace {

using fixtool::DeviceColumn;

// The row whose network name is exactly `name`; none when the list has none.
std::optional<std::size_t> findRow(const fixtool::MemoryDeviceList& devices, const std::string& name) {
    const auto& rows = devices.rows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // Only the network-name column is compared, and with duplicate network names the first
        // matching row is returned.
        if (rows[row].texts[static_cast<std::size_t>(DeviceColumn::NetworkName)] == name) {
            return row;
        }
    }
    return std::nullopt;
}

// Checks the named rows after a search. Returns how many named devices
// cannot be part of the run: not found, or in a state other than
// "Fix required!" and "OK!" (an "OK!" device needs nothing and passes).
// The end of a named device that the run does not fix, for the report (if any).
void noteNotFixed(fixtool::RunReport* report, const std::string& name, bool passed, const std::string& text) {
    if (report == nullptr) {
        return;
    }
    // failureCode is set to 0, so the JSON failure of a refused device holds only its text, and a
    // pass, with empty text, writes no failure at all.
    fixtool::DeviceReport& entry = report->device(name);
    entry.outcome = passed ? "pass" : "fail";
    entry.failureCode = 0;
    entry.failureText = passed ? std::string() : text;
}

unsigned checkNamedRows(fixtool::MemoryDeviceList& devices, const std::vector<std::string>& names,
                        std::FILE* out, fixtool::RunReport* report) {
    unsigned refused = 0;
    std::set<std::string> seen;
    for (const std::string& name : names) {
        // A name given twice is checked and reported once, so "fix a a" adds at most one to the
        // refused total.
        if (!seen.insert(name).second) {
            continue;
        }
        const std::optional<std::size_t> row = findRow(devices, name);
        if (!row) {
            std::fprintf(out, "%s: not found by the search: fail\n", name.c_str());
            noteNotFixed(report, name, false, "not found by the search");
            ++refused;
            continue;
        }
        // A successful check leaves the row for fixSelectedDevices; a false return falls through,
        // and the row's state then decides pass or fail.
        if (devices.setChecked(*row, true)) {
            continue;
        }
        // A missing state text reads as empty, which is not "OK!", so the device counts as
        // refused.
        const std::string state = devices.text(*row, DeviceColumn::State).value_or("");
        if (state == fixtool::kStateOk) {
            std::fprintf(out, "%s: state \"%s\", nothing to fix: pass\n", name.c_str(), state.c_str());
            noteNotFixed(report, name, true, {});
        } else {
            std::fprintf(out, "%s: state \"%s\", cannot be fixed by this run: fail\n", name.c_str(),
                         state.c_str());
            noteNotFixed(report, name, false, "state \"" + state + "\" cannot be fixed by this run");
            ++refused;
        }
    }
    std::fflush(out);
    return refused;
}

// One command's run over one FixTool; each public method returns the exit status.
class CommandRunner {
  public:
    CommandRunner(const CliOptions& options, fixtool::ToolLog& log, fixtool::ActionClock& clock,
                  Terminal terminal)
        : out_(terminal.out),
          report_(log.runReport()),
          sink_(terminal.out),
          messages_(terminal.out),
          questions_(options.answers, terminal.in, terminal.out),
          tool_(log, sink_, devices_, questions_, messages_, clock) {
        // The port from --port (default "1200") is set before any command method talks to devices.
        tool_.setDevicePort(options.devicePort);
    }

    int search(bool preselect) {
        tool_.searchDevices(preselect);
        // Rows are noted right after the search, so the report holds each device's state before
        // anything is fixed.
        noteSearchedRows();
        printDeviceTable(devices_, out_);
        return kExitPassed;
    }

    int fix(const std::vector<std::string>& names) {
        // Searches with preselect false, so no row is checked because of its state; only the named
        // rows are checked below.
        tool_.searchDevices(false);
        noteSearchedRows();
        // keepOnly runs after the searched rows were noted and before the named devices are
        // checked, so refusals and fixes are written into the entries that are kept.
        if (report_ != nullptr) {
            report_->keepOnly(names);
        }
        const unsigned refused = checkNamedRows(devices_, names, out_, report_);
        const fixtool::FixSummary summary = tool_.fixSelectedDevices();
        printDeviceTable(devices_, out_);
        // Example: every fix passes but one name was not found, so refused is 1 and the result is
        // kExitFailed.
        return refused == 0 && summary.failed == 0 ? kExitPassed : kExitFailed;
    }

    int fixRemote(const std::string& nameOrAddress) {
        const fixtool::FixSummary summary = tool_.fixRemoteDevice(nameOrAddress);
        // Zero passed counts as a failure even with zero failed, so a run that fixed nothing
        // returns kExitFailed.
        return summary.failed == 0 && summary.passed > 0 ? kExitPassed : kExitFailed;
    }

    // Every file that could not be handled is shown as a message.
    int fixFiles(const std::string& path) {
        const std::int32_t result = tool_.fixFiles(path);
        // Both the tool's result and the shown messages count: a result of 0 with one message
        // shown still gives kExitFailed.
        return result == 0 && messages_.shown() == 0 ? kExitPassed : kExitFailed;
    }

    int restoreFlash(const std::string& nameOrAddress, const std::string& path, bool force) {
        return tool_.restoreFlash(nameOrAddress, path, force) == 0 ? kExitPassed : kExitFailed;
    }

  private:
    // The search's rows in the report (if any): device name and state found.
    void noteSearchedRows() {
        if (report_ == nullptr) {
            return;
        }
        for (const auto& row : devices_.rows()) {
            fixtool::DeviceReport& entry =
                report_->device(row.texts[static_cast<std::size_t>(DeviceColumn::NetworkName)]);
            entry.deviceName = row.texts[static_cast<std::size_t>(DeviceColumn::DeviceName)];
            entry.stateBefore = row.texts[static_cast<std::size_t>(DeviceColumn::State)];
            entry.actions.emplace_back("state detected");
        }
    }

    std::FILE* out_;
    fixtool::RunReport* report_;
    TerminalLogSink sink_;
    TerminalMessages messages_;
    TerminalQuestions questions_;
    fixtool::MemoryDeviceList devices_;
    // Declared last because members are built in declaration order: sink_, messages_, questions_
    // and devices_ must exist before tool_ takes them.
    fixtool::FixTool tool_;
};

int runAction(const CliOptions& options, fixtool::ToolLog& log, fixtool::ActionClock& clock,
              Terminal terminal) {
    CommandRunner runner(options, log, clock, terminal);
    switch (options.command) {
        case Command::Search:
            return runner.search(options.preselect);
        case Command::Fix:
            return runner.fix(options.names);
        case Command::FixRemote:
            // The parser accepts fix-remote and restore-flash only with exactly one name, so
            // front() is always there.
            return runner.fixRemote(options.names.front());
        case Command::FixFiles:
            return runner.fixFiles(options.path);
        case Command::RestoreFlash:
            return runner.restoreFlash(options.names.front(), options.path, options.force);
        case Command::Help:
            // Help leaves the switch to print the usage text and exit 0.
            break;
    }
    std::fputs(usageText(), terminal.out);
    return kExitPassed;
}

}  // namespace

int runCommand(const CliOptions& options, fixtool::ToolLog& log, fixtool::ActionClock& clock,
               Terminal terminal) {
    // Without --json, and always for help, the command runs with no report attached.
    if (!options.jsonPath || options.command == Command::Help) {
        return runAction(options, log, clock, terminal);
    }
    fixtool::RunReport report;
    RunFrame frame{commandName(options.command), log.now(), {}, kExitPassed};
    // The report is attached to the log only while runAction runs and is detached before it goes
    // out of scope at the end of this function.
    log.setRunReport(&report);
    frame.exitStatus = runAction(options, log, clock, terminal);
    log.setRunReport(nullptr);
    frame.end = log.now();
    if (!writeJsonReport(*options.jsonPath, jsonReport(frame, report))) {
        std::fprintf(stderr, "fixwell-cli: the report could not be written to %s\n", options.jsonPath->c_str());
        // A report that cannot be written turns a pass into 1 but keeps an existing failure
        // status: 0 becomes 1, 1 stays 1.
        return frame.exitStatus == kExitPassed ? kExitFailed : frame.exitStatus;
    }
    return frame.exitStatus;
}

}  // namespace fixwell::cli
