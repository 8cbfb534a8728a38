// "Search devices": the device list filled from "DeviceList.txt" beside the
// device link library or from a network search, each device's state detected.
#ifndef FIXTOOL_DEVICE_SEARCH_H
#define FIXTOOL_DEVICE_SEARCH_H

#include <cstdint>
#include <optional>
#include <string>

#include "fixtool/action_context.h"
#include "fixtool/device_list.h"

namespace fixtool {

// The device list file's name; it lies in the device link library's folder.
inline constexpr const char* kDeviceListFileName = "DeviceList.txt";
// The most devices one network search lists.
inline constexpr std::size_t kMaxSearchEntries = 500;

struct DetectedState {
    std::string state;       // one of the State texts (device_states.h)
    bool preselect = false;  // the device needs the fix
    std::string deviceName;  // the long name read from the device, cut at its first blank; empty if not read
    std::int32_t code = 0;   // the last result code
};

// StateDetection: the short, read-only check of one device (status, state
// word, long name, flash program image). Logs every step.
DetectedState StateDetection(ActionContext& context, std::uint32_t registration,
                             const std::string& networkName);

// DeviceSearch. `libraryFolder` is where "DeviceList.txt" is looked for (none:
// the network search). Returns the last result code.
std::int32_t DeviceSearch(ActionContext& context, DeviceList& devices, bool preselect,
                          const std::optional<std::string>& libraryFolder);

// "Preselect devices" clicked: off unchecks every row; on checks exactly the
// "Fix required!" rows (a row whose State cannot be read becomes "Error").
void PreselectDevices(DeviceList& devices, bool on);

}  // namespace fixtool

#endif
