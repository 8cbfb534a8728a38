// StopMeasurement: asks a device to end its running measurement through the
// command word and waits until its state word says it stopped.
#ifndef FIXTOOL_STOP_MEASUREMENT_H
#define FIXTOOL_STOP_MEASUREMENT_H

#include <cstdint>
#include <string>

#include "fixtool/action_context.h"

namespace fixtool {

inline constexpr std::uint32_t kStopWaitMs = 10000;

// Returns 0 (also when the device did not stop within 10 s, which is logged),
// the value the command word took instead of 0 ("Stop failed"), or the failing
// call's code.
std::int32_t StopMeasurement(ActionContext& context, std::uint32_t connection, const std::string& name);

}  // namespace fixtool

#endif
