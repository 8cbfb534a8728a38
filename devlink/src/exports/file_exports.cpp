// Exports: file transfer with the device and program file versions. Every
// transfer failure has closed the connection.
#include <kltcp20.h>

#include "exports/export_guard.h"
#include "files/device_path.h"
#include "files/file_transfer.h"
#include "files/local_version.h"
#include "files/on_connection.h"
#include "files/program_kind.h"

using kltcp::onConnection;

extern "C" KLTCP_API int32_t KLTCP_CopyFile(uint32_t connection, const char* localPath,
                                            const char* devicePath) {
    // Both paths are checked before the connection is used; the device path is validated by
    // checkDevicePath.
    if (localPath == nullptr) return KLTCP_ERR_NULLARG;
    if (const int32_t status = kltcp::checkDevicePath(devicePath); status != KLTCP_OK) return status;
    return onConnection(connection,
                        [&](auto& link) { return kltcp::copyLocalFile(link, localPath, devicePath); });
}

extern "C" KLTCP_API int32_t KLTCP_WriteToFile(uint32_t connection, const void* data, uint32_t length,
                                               const char* devicePath) {
    if (devicePath == nullptr || (data == nullptr && length != 0)) return KLTCP_ERR_NULLARG;
    // A zero length succeeds at once, so the device path goes unchecked and the device is not
    // contacted.
    if (length == 0) return KLTCP_OK;
    if (const int32_t status = kltcp::checkDevicePath(devicePath); status != KLTCP_OK) return status;
    return onConnection(connection, [&](auto& link) {
        return kltcp::writeDeviceFile(link, devicePath, {static_cast<const uint8_t*>(data), length});
    });
}

extern "C" KLTCP_API int32_t KLTCP_ReadFileToMem(uint32_t connection, const char* devicePath, uint32_t offset,
                                                 void* buffer, uint32_t* length) {
    // length is in and out. Its input value sizes the buffer and is read once for the span, and
    // the same variable is passed on to receive the result.
    if (length == nullptr || (buffer == nullptr && *length != 0)) return KLTCP_ERR_NULLARG;
    if (const int32_t status = kltcp::checkDevicePath(devicePath); status != KLTCP_OK) return status;
    return onConnection(connection, [&](auto& link) {
        return kltcp::readDeviceFile(link, devicePath, offset, {static_cast<uint8_t*>(buffer), *length},
                                     *length);
    });
}

extern "C" KLTCP_API int32_t KLTCP_CopyKLFile(uint32_t connection, const char* devicePath,
                                              const char* localPath) {
    if (localPath == nullptr) return KLTCP_ERR_NULLARG;
    if (const int32_t status = kltcp::checkDevicePath(devicePath); status != KLTCP_OK) return status;
    return onConnection(connection,
                        [&](auto& link) { return kltcp::copyDeviceFile(link, devicePath, localPath); });
}

extern "C" KLTCP_API int32_t KLTCP_GetFileVersion(uint16_t kind, const char* localPath, uint32_t* version) {
    // Null arguments give KLTCP_ERR_RANGE here, and no connection is involved.
    if (localPath == nullptr || version == nullptr) return KLTCP_ERR_RANGE;
    return kltcp::guarded([&] { return kltcp::localFileVersion(kind, localPath, *version); });
}

extern "C" KLTCP_API int32_t KLTCP_GetKLFileVersion(uint32_t connection, uint16_t kind, uint16_t* version) {
    if (version == nullptr) return KLTCP_ERR_NULLARG;
    // The kind is checked before any connection work, so an unknown kind never reaches the device.
    if (!kltcp::isProgramKind(kind)) return KLTCP_ERR_RANGE;
    return onConnection(connection,
                        [&](auto& link) { return kltcp::deviceProgramVersion(link, kind, *version); });
}
