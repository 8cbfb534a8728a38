/*
 * Queries a device's status after starting any tunnel configured for it. It then copies the
 * resolver text the device link holds for the record's device into that device's directory entry.
 */
#include "sessions/status_query.h"

#include <cstring>
#include <string>

#include "directory/device_directory.h"
#include "frame/process_state.h"
#include "tunnel/tunnel_control.h"

namespace netvan {

namespace {

constexpr std::uint32_t kResolverTextSize = 350;
constexpr std::size_t kRecordNameField = KLTCP_STATUS_CONNECTED_PC;  // 17 bytes with its NUL

}  // namespace

std::string recordDeviceName(const std::uint8_t* record) {
    const char* text = reinterpret_cast<const char*>(record);
    // strnlen keeps the scan within the name field even when the field holds no NUL.
    return std::string(text, strnlen(text, kRecordNameField));
}

std::int32_t queryStatus(std::uint32_t registration, const char* deviceName, void* record, std::uint32_t tries,
                         std::uint32_t timePerTryMs, KLTCP_RESOLVE_INFO* resolveInfo) {
    // An error from starting the tunnel stops the query before the device link is asked; a
    // non-error result lets it go on.
    if (const std::int32_t started = startTunnelIfConfigured(deviceName); isError(started)) return started;
    const std::int32_t result = KLTCP_GetStatus(registration, deviceName, record, tries, timePerTryMs, resolveInfo);
    // Without a record there is no device name to fetch the resolver text by.
    if (isError(result) || record == nullptr) return result;
    const std::string name = recordDeviceName(static_cast<const std::uint8_t*>(record));
    char resolverText[kResolverTextSize] = {};
    // An error or an empty text leaves the entry's earlier resolver text as it was. strnlen bounds
    // a text that fills all 350 bytes.
    if (KLTCP_GetIPResolverData(name.c_str(), resolverText, sizeof resolverText) == 0 && resolverText[0] != '\0') {
        const std::string text(resolverText, strnlen(resolverText, sizeof resolverText));
        deviceDirectory().withEntry(name, true, [&](DeviceEntry& entry) { entry.resolverText = text; });
    }
    return result;
}

}  // namespace netvan
