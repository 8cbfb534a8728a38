// DeviceSearch: fills the device list from the device list file or a network
// search and detects every listed device's state.
#include "fixtool/device_search.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "fixtool/device_states.h"
#include "fixtool/result_ok.h"
#include "log_steps.h"
#include "registration.h"
#include "text_cut.h"

namespace fixtool {
namespace {

// The lines of the device list file, each without its line end (a CR before
// the LF is dropped too, as a text-mode read drops it); none when the file
// cannot be opened.
std::optional<std::vector<std::string>> readDeviceListFile(const std::optional<std::string>& libraryFolder) {
    if (!libraryFolder) {
        return std::nullopt;
    }
    std::ifstream file(*libraryFolder + "/" + kDeviceListFileName);
    if (!file) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void checkWhenPreselected(DeviceList& devices, std::size_t row, bool preselect,
                          const DetectedState& detected) {
    if (preselect && detected.preselect) {
        devices.setChecked(row, true);
    }
}

std::int32_t searchListedDevices(ActionContext& context, DeviceList& devices, bool preselect,
                                 const std::vector<std::string>& names, std::uint32_t& registration) {
    logText(context.log, "Device list found!\n");
    std::int32_t code = registerForAction(context, registration);
    if (!ResultOk(code)) {
        return code;
    }
    for (const std::string& name : names) {
        const DetectedState detected = StateDetection(context, registration, name);
        code = detected.code;
        const std::size_t row = devices.addRow(detected.deviceName, name, detected.state);
        checkWhenPreselected(devices, row, preselect, detected);
    }
    return code;
}

std::int32_t searchNetwork(ActionContext& context, DeviceList& devices, bool preselect,
                           std::uint32_t& registration) {
    logText(context.log, "Network search started!\n");
    std::int32_t code = registerForAction(context, registration);
    if (!ResultOk(code)) {
        return code;
    }
    std::vector<KLTCP_SEARCH_ENTRY> entries(kMaxSearchEntries);
    code = context.link.findDevices(entries, registration, 0);
    if (!ResultOk(code)) {
        logCode(context.log, "Network search failed: ", code);
        return code;
    }
    if (code == 0) {
        logText(context.log, "No devices found!\n");
        return code;
    }
    // Never more entries than the array holds (the library returns no other
    // negative values than failures).
    const std::size_t found =
        code > 0 ? std::min<std::size_t>(static_cast<std::size_t>(code), entries.size()) : 0;
    for (std::size_t entry = 0; entry < found; ++entry) {
        const KLTCP_SEARCH_ENTRY& device = entries[entry];
        devices.addRow(cutAtFirstBlank(fixedFieldText(device.longName, sizeof device.longName)),
                       fixedFieldText(device.name, sizeof device.name), "");
    }
    for (std::size_t row = 0; row < devices.rowCount(); ++row) {
        const auto name = limitedText(devices.text(row, DeviceColumn::NetworkName), kNetworkNameReadLimit);
        if (!name) {
            devices.setText(row, DeviceColumn::State, kStateError);
            continue;
        }
        const DetectedState detected = StateDetection(context, registration, *name);
        code = detected.code;
        devices.setText(row, DeviceColumn::State, detected.state);
        checkWhenPreselected(devices, row, preselect, detected);
    }
    return code;
}

}  // namespace

std::int32_t DeviceSearch(ActionContext& context, DeviceList& devices, bool preselect,
                          const std::optional<std::string>& libraryFolder) {
    devices.clear();
    std::uint32_t registration = kNoHandle;
    const std::optional<std::vector<std::string>> listed = readDeviceListFile(libraryFolder);
    const std::int32_t code = listed ? searchListedDevices(context, devices, preselect, *listed, registration)
                                     : searchNetwork(context, devices, preselect, registration);
    logSeparator(context.log);
    context.link.unregisterFromNet(registration);
    return code;
}

void PreselectDevices(DeviceList& devices, bool on) {
    for (std::size_t row = 0; row < devices.rowCount(); ++row) {
        if (!on) {
            devices.setChecked(row, false);
            continue;
        }
        const auto state = limitedText(devices.text(row, DeviceColumn::State), kStateReadLimit);
        if (!state) {
            devices.setText(row, DeviceColumn::State, kStateError);
            devices.setChecked(row, false);
            continue;
        }
        devices.setChecked(row, *state == kStateFixRequired);
    }
}

}  // namespace fixtool
