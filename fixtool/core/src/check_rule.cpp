/*
 * A requested check passes when unchecking or when the row is already checked; otherwise only on
 * the fix-required state, or on a missing state text, which also sets the second flag.
 */
#include "fixtool/check_rule.h"

#include "fixtool/device_states.h"

namespace fixtool {

CheckDecision checkRule(bool checkedNow, bool wantChecked,
                        std::optional<std::string_view> stateText) noexcept {
    if (!wantChecked || checkedNow) {
        return {true, false};
    }
    if (!stateText) {
        return {true, true};
    }
    return {*stateText == kStateFixRequired, false};
}

}  // namespace fixtool
