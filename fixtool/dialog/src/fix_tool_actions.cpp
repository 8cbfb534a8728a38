/*
 * Adapts the tool's FixTool to the dialog's ToolActions interface. The factory builds one FixTool
 * over the dialog's ports and the given clock, and each override forwards its call unchanged.
 */
#include "fixtool/fix_tool.h"
#include "tool_actions.h"

namespace fixwell {
namespace {

class FixToolActions final : public ToolActions {
  public:
    FixToolActions(const ActionPorts& ports, fixtool::ActionClock& clock, const std::string& devicePort)
        : tool_(ports.log, ports.sink, ports.devices, ports.questions, ports.messages, clock) {
        // The device port is set once here, before any action can be started through the
        // interface.
        tool_.setDevicePort(devicePort);
    }

    void searchDevices(bool preselect) override { tool_.searchDevices(preselect); }
    void preselect(bool on) override { tool_.preselect(on); }
    void fixSelectedDevices() override { tool_.fixSelectedDevices(); }
    void fixRemoteDevice(const std::string& nameOrAddress) override { tool_.fixRemoteDevice(nameOrAddress); }
    void fixFiles(const std::string& path) override { tool_.fixFiles(path); }

  private:
    fixtool::FixTool tool_;
};

}  // namespace

std::unique_ptr<ToolActions> makeFixToolActions(const ActionPorts& ports, fixtool::ActionClock& clock,
                                                const std::string& devicePort) {
    return std::make_unique<FixToolActions>(ports, clock, devicePort);
}

}  // namespace fixwell
