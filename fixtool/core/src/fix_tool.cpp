/*
 * Gives the user interface one object to start each action from: search, preselect, fixing
 * selected or remote devices, fixing files and restoring flash. The tool holds references to the
 * log, sink, device list, dialogs, clock and device link, and builds a fresh ActionContext for
 * each action. Each action that can throw runs inside guarded, which logs an abort line and
 * returns a default result. The order inside each action is fixed: set the status time-out if the
 * action needs one, start the tool log on the sink, then build the context and call the free
 * function.
 */
#include "fixtool/fix_tool.h"

#include <exception>

#include "fixtool/device_search.h"
#include "fixtool/file_fix.h"
#include "fixtool/flash_restore.h"
#include "fixtool/library_directory.h"
#include "log_steps.h"

namespace fixtool {
namespace {

// What an action writes when it ends early on an exception (out of memory).
constexpr std::string_view kActionAborted = "Action aborted: ";
constexpr std::int32_t kAbortedCode = KLTCP_ERR_NOMEM;

template <typename Action>
auto guarded(ToolLog& log, Action action) -> decltype(action()) {
    try {
        return action();
    } catch (const std::exception&) {
        // Logging may itself throw, for example when memory runs out, so it gets its own try and
        // the caller still receives the default result.
        try {
            logCode(log, kActionAborted, kAbortedCode);
        } catch (const std::exception&) {
            // Nothing more can be reported.
        }
        return decltype(action()){};
    }
}

}  // namespace

FixTool::FixTool(ToolLog& log, LogSink& sink, DeviceList& devices, YesNoQuestion& questions,
                 MessageDisplay& messages, ActionClock& clock)
    : FixTool(log, sink, devices, questions, messages, clock, kltcp20DeviceLink()) {}

FixTool::FixTool(ToolLog& log, LogSink& sink, DeviceList& devices, YesNoQuestion& questions,
                 MessageDisplay& messages, ActionClock& clock, DeviceLink& link)
    : log_(log),
      sink_(sink),
      devices_(devices),
      questions_(questions),
      messages_(messages),
      clock_(clock),
      link_(link) {}

ActionContext FixTool::context() {
    // statusTimeout_.milliseconds is passed here, so each action must set its time-out before
    // calling context().
    return ActionContext{log_, link_, clock_, questions_, messages_, portText_, statusTimeout_.milliseconds};
}

// No time-out is set here, so the search runs with the value left by the previous action.
std::int32_t FixTool::searchDevices(bool preselect) {
    return guarded(log_, [&] {
        log_.startToolLog(sink_);
        ActionContext action = context();
        return DeviceSearch(action, devices_, preselect, deviceLinkDirectory());
    });
}

void FixTool::preselect(bool on) {
    PreselectDevices(devices_, on);
}

FixSummary FixTool::fixSelectedDevices() {
    return guarded(log_, [&] {
        statusTimeout_.milliseconds = StatusTimeout::kFixSelectedMs;
        log_.startToolLog(sink_);
        ActionContext action = context();
        return DeviceFixRunSelected(action, devices_);
    });
}

FixSummary FixTool::fixRemoteDevice(std::string_view nameOrAddress) {
    // An empty name shows a message and returns an empty summary without starting the tool log.
    if (nameOrAddress.empty()) {
        messages_.showMessage("DNS name or IP adresse required!");
        return {};
    }
    return guarded(log_, [&] {
        statusTimeout_.milliseconds = StatusTimeout::kFixByNameMs;
        log_.startToolLog(sink_);
        ActionContext action = context();
        return DeviceFixRunRemote(action, nameOrAddress, devices_);
    });
}

std::int32_t FixTool::fixFiles(std::string_view path) {
    return guarded(log_, [&] {
        log_.startToolLog(sink_);
        return FileFix(path, log_, messages_);
    });
}

std::int32_t FixTool::restoreFlash(std::string_view nameOrAddress, std::string_view path, bool force) {
    // An action that ends early must not read as a restored flash.
    std::int32_t result = kAbortedCode;
    guarded(log_, [&] {
        statusTimeout_.milliseconds = StatusTimeout::kFixByNameMs;
        log_.startToolLog(sink_);
        ActionContext action = context();
        result = RestoreFlash(action, std::string(nameOrAddress), std::string(path), force);
        // The lambda returns 0 only so that guarded has a type; the real result is carried out
        // through result.
        return 0;
    });
    return result;
}

}  // namespace fixtool
