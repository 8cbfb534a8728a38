// Exports: firmware update, verify and the update validity query. Every
// transfer failure has closed the connection.
#include <kltcp20.h>

#include "exports/export_guard.h"
#include "files/device_path.h"
#include "files/on_connection.h"
#include "files/program_kind.h"
#include "firmware/firmware.h"

using kltcp::onConnection;

extern "C" KLTCP_API int32_t KLTCP_FirmwareUpdate(uint32_t connection, uint16_t kind, const char* localPath) {
    // A null path and a kind outside the program kinds both give KLTCP_ERR_RANGE here, while
    // KLTCP_Verify reports a null path as KLTCP_ERR_NULLARG.
    if (localPath == nullptr || !kltcp::isProgramKind(kind)) return KLTCP_ERR_RANGE;
    // onConnection builds the link and turns any exception into a status. When the checks above
    // fail, no link is built.
    return onConnection(connection, [&](auto& link) { return kltcp::updateFirmware(link, kind, localPath); });
}

extern "C" KLTCP_API int32_t KLTCP_VerifyFirmware(uint32_t connection, uint16_t kind, const char* localPath) {
    if (localPath == nullptr || !kltcp::isProgramKind(kind)) return KLTCP_ERR_RANGE;
    return onConnection(connection, [&](auto& link) { return kltcp::verifyFirmware(link, kind, localPath); });
}

extern "C" KLTCP_API int32_t KLTCP_Verify(uint32_t connection, const char* localPath,
                                          const char* devicePath) {
    if (localPath == nullptr) return KLTCP_ERR_NULLARG;
    // The device path is checked before the connection is touched. A missing path, or one with no
    // terminator within its first 256 bytes, returns its status with nothing sent.
    if (const int32_t status = kltcp::checkDevicePath(devicePath); status != KLTCP_OK) return status;
    return onConnection(connection,
                        [&](auto& link) { return kltcp::verifyDeviceFile(link, localPath, devicePath); });
}

extern "C" KLTCP_API int32_t KLTCP_IsFirmwareUpdateValid(uint32_t connection, const int32_t* identification) {
    // Only the pointer is checked; how many values are read through it is up to askUpdateValidity.
    if (identification == nullptr) return KLTCP_ERR_NULLARG;
    return onConnection(connection,
                        [&](auto& link) { return kltcp::askUpdateValidity(link, identification); });
}
