// The check rule of the device list, applied to every change of a row's check
// box (by the user or by an action): a row may become checked only when its
// State reads exactly "Fix required!"; unchecking is always allowed. Every
// DeviceList implementation calls it.
#ifndef FIXTOOL_CHECK_RULE_H
#define FIXTOOL_CHECK_RULE_H

#include <optional>
#include <string_view>

namespace fixtool {

struct CheckDecision {
    bool allowed = false;
    // The State text could not be read: the list sets it to "Error" (and the
    // change is allowed).
    bool stateBecomesError = false;
};

// `stateText`: the row's State text, none when it cannot be read.
CheckDecision checkRule(bool checkedNow, bool wantChecked,
                        std::optional<std::string_view> stateText) noexcept;

}  // namespace fixtool

#endif
