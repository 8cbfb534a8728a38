/*
 * Keeps the device list in memory as rows of three texts and a check mark, ordered by device name
 * without regard to case. A new row is inserted at its sorted place and its index returned.
 * Out-of-range reads give nothing and out-of-range writes are ignored. Checking a row goes through
 * checkRule, which may refuse the change or turn the row's state to error.
 */
#include "fixtool/memory_device_list.h"

#include <strings.h>
#include <algorithm>

#include "fixtool/check_rule.h"
#include "fixtool/device_states.h"

namespace fixtool {
namespace {

bool sortsBefore(std::string_view left, std::string_view right) {
    const std::size_t common = std::min(left.size(), right.size());
    const int order = strncasecmp(left.data(), right.data(), common);
    // strncasecmp compares only the common length, and equal prefixes order by length, so "dev"
    // sorts before "Device1".
    return order != 0 ? order < 0 : left.size() < right.size();
}

std::size_t index(DeviceColumn column) {
    return static_cast<std::size_t>(column);
}

}  // namespace

void MemoryDeviceList::clear() {
    rows_.clear();
}

std::size_t MemoryDeviceList::addRow(std::string_view deviceName, std::string_view networkName,
                                     std::string_view state) {
    // After every row that does not sort after the new one.
    const auto place = std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) {
        // The insertion point is the first row that the new name sorts before, so a duplicate name
        // goes after the rows it equals.
        return sortsBefore(deviceName, row.texts[index(DeviceColumn::DeviceName)]);
    });
    Row row;
    row.texts = {std::string(deviceName), std::string(networkName), std::string(state)};
    const auto inserted = rows_.insert(place, std::move(row));
    return static_cast<std::size_t>(inserted - rows_.begin());
}

std::size_t MemoryDeviceList::rowCount() const {
    return rows_.size();
}

std::optional<std::string> MemoryDeviceList::text(std::size_t row, DeviceColumn column) const {
    if (row >= rows_.size()) {
        return std::nullopt;
    }
    return rows_[row].texts[index(column)];
}

void MemoryDeviceList::setText(std::size_t row, DeviceColumn column, std::string_view text) {
    if (row < rows_.size()) {
        rows_[row].texts[index(column)] = std::string(text);
    }
}

bool MemoryDeviceList::isChecked(std::size_t row) const {
    return row < rows_.size() && rows_[row].checked;
}

bool MemoryDeviceList::setChecked(std::size_t row, bool checked) {
    if (row >= rows_.size()) {
        return false;
    }
    Row& target = rows_[row];
    const CheckDecision decision =
        checkRule(target.checked, checked, target.texts[index(DeviceColumn::State)]);
    if (decision.stateBecomesError) {
        target.texts[index(DeviceColumn::State)] = std::string(kStateError);
    }
    if (decision.allowed) {
        target.checked = checked;
    }
    // True only when the row now has the requested mark, so a refused change returns false.
    return target.checked == checked;
}

}  // namespace fixtool
