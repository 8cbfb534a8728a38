/*
 * Collects, for each device, what a run did and how it last failed. device finds or adds the entry
 * for a network name and makes it current, and failures and actions go to the current entry.
 * keepOnly drops entries for other names and clears the current one.
 */
#include "fixtool/run_report.h"

#include <algorithm>

namespace fixtool {

DeviceReport& RunReport::device(std::string_view networkName) {
    auto found = std::find_if(devices_.begin(), devices_.end(),
                              [&](const DeviceReport& entry) { return entry.networkName == networkName; });
    if (found == devices_.end()) {
        devices_.push_back(DeviceReport{});
        devices_.back().networkName = std::string(networkName);
        found = devices_.end() - 1;
    }
    current_ = &*found;
    return *found;
}

void RunReport::beginTry(std::string_view networkName) {
    DeviceReport& entry = device(networkName);
    ++entry.tries;
    // Each try starts with no failure, so the report keeps only the last failure of the latest
    // try.
    entry.failureCode = 0;
    entry.failureText.clear();
}

void RunReport::noteFailure(std::string_view text, std::int32_t code) {
    if (current_ == nullptr) {
        return;
    }
    // "Access to device failed: " -> "Access to device failed"
    const std::size_t end = text.find_last_not_of(": ");
    // Trailing colons and blanks are cut, and a text made only of such characters gives an empty
    // failure text.
    current_->failureText = std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
    current_->failureCode = code;
}

void RunReport::keepOnly(const std::vector<std::string>& networkNames) {
    std::erase_if(devices_, [&](const DeviceReport& entry) {
        return std::find(networkNames.begin(), networkNames.end(), entry.networkName) == networkNames.end();
    });
    current_ = nullptr;
}

void RunReport::noteAction(std::string_view action) {
    if (current_ != nullptr) {
        current_->actions.emplace_back(action);
    }
}

}  // namespace fixtool
