// The status of one device as the search and the fix read it: the status
// record's device type, connected flag and PC name, build code, and the
// address the device answered from.
#ifndef FIXTOOL_SRC_DEVICE_STATUS_H
#define FIXTOOL_SRC_DEVICE_STATUS_H

#include <cstdint>
#include <string>

#include "fixtool/action_context.h"

namespace fixtool {

struct DeviceStatus {
    std::int32_t code = 0;
    std::uint16_t type = 0;
    bool connected = false;
    std::string connectedPc;  // trailing blanks removed
    std::uint32_t buildCode = 0;
    std::string address;  // dotted, as NetCall takes it
};

// KLTCP_GetStatus with 3 attempts of the status time-out in force; on failure
// logs "Access to device failed: " and the code.
DeviceStatus readDeviceStatus(ActionContext& context, std::uint32_t registration, const std::string& name);

// The device state word on an open connection; on failure logs "Device state
// could not be read: " and the code.
std::int32_t readStateWord(ActionContext& context, std::uint32_t connection, std::uint16_t& state);

// "Device type %u is not affected!\n"
void logTypeNotAffected(ToolLog& log, std::uint16_t type);
// "Device is connected to: " + PC name + "!\n"
void logConnectedTo(ToolLog& log, const std::string& pcName);

}  // namespace fixtool

#endif
