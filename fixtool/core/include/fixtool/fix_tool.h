// The tool's actions, as the dialog, the CLI and the tests start them. Each
// call runs to its end on the calling thread and talks to its user only
// through the ports handed in at construction.
#ifndef FIXTOOL_FIX_TOOL_H
#define FIXTOOL_FIX_TOOL_H

#include <cstdint>
#include <string>
#include <string_view>

#include "fixtool/action_clock.h"
#include "fixtool/action_context.h"
#include "fixtool/device_fix.h"
#include "fixtool/device_list.h"
#include "fixtool/log_sink.h"
#include "fixtool/message_display.h"
#include "fixtool/status_timeout.h"
#include "fixtool/tool_log.h"
#include "fixtool/user_prompts.h"

namespace fixtool {

class FixTool {
  public:
    // Every port must outlive the tool. The devices are reached through the
    // linked device link library.
    FixTool(ToolLog& log, LogSink& sink, DeviceList& devices, YesNoQuestion& questions,
            MessageDisplay& messages, ActionClock& clock);
    // The same with another device link (tests hand in a scripted one).
    FixTool(ToolLog& log, LogSink& sink, DeviceList& devices, YesNoQuestion& questions,
            MessageDisplay& messages, ActionClock& clock, DeviceLink& link);

    // The devices' port as a decimal text, "1200" unless changed (tests serve
    // simulated devices on a port of their own).
    void setDevicePort(std::string portText) { portText_ = std::move(portText); }
    // The per-try time-out of status requests now in force.
    std::uint32_t statusTimeoutMs() const { return statusTimeout_.milliseconds; }

    // Each action starts the tool log (with the sink) before its first message
    // and catches every exception (the action then ends early).

    // "Search devices": fills the list (from "DeviceList.txt" beside the device
    // link library, or by a network search) and detects each device's state;
    // with `preselect`, checks every "Fix required!" row.
    std::int32_t searchDevices(bool preselect);
    // "Preselect devices" clicked: checks (or unchecks) the current rows at once.
    void preselect(bool on);
    // "Fix selected devices": the checked rows, with retries and the summary.
    FixSummary fixSelectedDevices();
    // "Fix by DNS name or IP address": one device; closes the log file at its
    // end. An empty text only shows "DNS name or IP adresse required!" (the
    // log is not started).
    FixSummary fixRemoteDevice(std::string_view nameOrAddress);
    // "Select and fix firmware files": the KLB files of the installation at `path`.
    std::int32_t fixFiles(std::string_view path);
    // Writes the flash backup file `path` back into the program sector of one
    // device (flash_restore.h), with the status time-out of the remote fix.
    std::int32_t restoreFlash(std::string_view nameOrAddress, std::string_view path, bool force);

  private:
    ActionContext context();

    ToolLog& log_;
    LogSink& sink_;
    DeviceList& devices_;
    YesNoQuestion& questions_;
    MessageDisplay& messages_;
    ActionClock& clock_;
    DeviceLink& link_;
    std::string portText_ = kDevicePortText;
    StatusTimeout statusTimeout_;
};

}  // namespace fixtool

#endif
