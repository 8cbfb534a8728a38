// The actions behind the dialog's buttons, built over the dialog's ports. The
// real ones are the tool's (FixTool); tests may hand in their own.
#ifndef FIXWELL_TOOL_ACTIONS_H
#define FIXWELL_TOOL_ACTIONS_H

#include <functional>
#include <memory>
#include <string>

#include "fixtool/action_clock.h"
#include "fixtool/action_context.h"
#include "fixtool/device_list.h"
#include "fixtool/log_sink.h"
#include "fixtool/message_display.h"
#include "fixtool/tool_log.h"
#include "fixtool/user_prompts.h"

namespace fixwell {

// The dialog's side of an action: the tool log and where it shows its lines,
// the device list, the questions and the messages. They outlive the actions.
struct ActionPorts {
    fixtool::ToolLog& log;
    fixtool::LogSink& sink;
    fixtool::DeviceList& devices;
    fixtool::YesNoQuestion& questions;
    fixtool::MessageDisplay& messages;
};

// Every action except preselect runs on the dialog's worker thread, one at a
// time; preselect runs on the dialog's thread between actions.
class ToolActions {
  public:
    virtual ~ToolActions() = default;
    virtual void searchDevices(bool preselect) = 0;
    virtual void preselect(bool on) = 0;
    virtual void fixSelectedDevices() = 0;
    virtual void fixRemoteDevice(const std::string& nameOrAddress) = 0;
    virtual void fixFiles(const std::string& path) = 0;
};

using ToolActionsFactory = std::function<std::unique_ptr<ToolActions>(const ActionPorts&)>;

// The tool's own actions, waiting with `clock`, reaching the devices on
// `devicePort` (a decimal text; tests serve simulated devices on their own).
std::unique_ptr<ToolActions> makeFixToolActions(const ActionPorts& ports, fixtool::ActionClock& clock,
                                                const std::string& devicePort = fixtool::kDevicePortText);

}  // namespace fixwell

#endif
