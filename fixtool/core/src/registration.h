// A registration to the network for the time of one action.
#ifndef FIXTOOL_SRC_REGISTRATION_H
#define FIXTOOL_SRC_REGISTRATION_H

#include <cstdint>

#include "fixtool/action_context.h"
#include "fixtool/result_ok.h"
#include "log_steps.h"

namespace fixtool {

// KLTCP_RegisterToNet with the devices' port; "Network failed: " and the code
// in the log when it fails (the handle then stays kNoHandle).
inline std::int32_t registerForAction(ActionContext& context, std::uint32_t& registration) {
    registration = kNoHandle;
    const std::int32_t code = context.link.registerToNet(context.portText, registration);
    if (!ResultOk(code)) {
        logCode(context.log, "Network failed: ", code);
    }
    return code;
}

}  // namespace fixtool

#endif
