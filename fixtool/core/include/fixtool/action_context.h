// What every device action of the tool works with: its log, the device link,
// the clock for its waits, the user's answers and messages, the devices' port
// and the status time-out in force.
#ifndef FIXTOOL_ACTION_CONTEXT_H
#define FIXTOOL_ACTION_CONTEXT_H

#include <cstdint>
#include <string>

#include "fixtool/action_clock.h"
#include "fixtool/device_link.h"
#include "fixtool/message_display.h"
#include "fixtool/status_timeout.h"
#include "fixtool/tool_log.h"
#include "fixtool/user_prompts.h"

namespace fixtool {

// The devices' TCP and UDP port as the device link takes it.
inline constexpr const char* kDevicePortText = "1200";
// The caption of the tool's questions.
inline constexpr const char* kQuestionCaption = "Fixwell";

struct ActionContext {
    ToolLog& log;
    DeviceLink& link;
    ActionClock& clock;
    YesNoQuestion& questions;
    MessageDisplay& messages;
    std::string portText = kDevicePortText;
    std::uint32_t statusTimeoutMs = StatusTimeout::kAtStartMs;
};

// A registration handle or connection handle that is not there.
inline constexpr std::uint32_t kNoHandle = 0xFFFFFFFFu;

}  // namespace fixtool

#endif
