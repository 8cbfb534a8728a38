// The fix of devices: DeviceFixRun (register, try up to five times, summary)
// over DeviceFixProcedure (check, stop, patch and, after a remote fix, the
// selfstart offer) for "Fix selected devices" and "Fix by DNS name or IP
// address".
#ifndef FIXTOOL_DEVICE_FIX_H
#define FIXTOOL_DEVICE_FIX_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fixtool/action_context.h"
#include "fixtool/device_list.h"
#include "fixtool/flash_patch.h"

namespace fixtool {

// Result codes the tool sets itself.
inline constexpr std::int32_t kNotAffected = -50;  // device or interface type
inline constexpr std::int32_t kInUseByOtherPc = -21;
inline constexpr std::int32_t kStopRefused = -11;         // remote fix: the user said no
inline constexpr std::int32_t kMeasurementRunning = -30;  // fix of selected devices
// What the procedure notes when the version text cannot be parsed.
inline constexpr std::int32_t kVersionUnreadable = -2;

inline constexpr unsigned kMaxTries = 5;

// A short text for the codes above (for the run report); "failed" for others.
std::string_view toolCodeText(std::int32_t code);

enum class FixMode { Selected, Remote };

struct FixCandidate {
    std::string name;
    std::int32_t result = 0;
    // The device's program sector and processor as this run left them.
    FlashCopy flash;
};

// The counts of a run's summary line.
struct FixSummary {
    unsigned passed = 0;
    unsigned failed = 0;
};

// One pass over the pending candidates; updates their results and the rows
// of fixed devices. Returns the last result code.
std::int32_t DeviceFixProcedure(ActionContext& context, std::uint32_t registration,
                                const std::vector<FixCandidate*>& pending, DeviceList& devices, FixMode mode);

// "Fix selected devices": every checked row.
FixSummary DeviceFixRunSelected(ActionContext& context, DeviceList& devices);

// "Fix by DNS name or IP address": the one device `nameOrAddress`; closes the
// log file at its end.
FixSummary DeviceFixRunRemote(ActionContext& context, std::string_view nameOrAddress, DeviceList& devices);

}  // namespace fixtool

#endif
