// Exports that always use the device link: command channels, connect
// parameters, device administration, host and local addresses, files and
// address conflicts.
#include <netvan20.h>

#include "frame/export_guard.h"
#include "frame/process_state.h"

using netvan::guarded;

namespace {

// Passed as the last two arguments of KLTCP_AdminGetStatus in Ether_AdminGetStatus; no other
// export in this file uses them.
constexpr std::uint32_t kAdminTries = 3;
constexpr std::uint32_t kAdminTryMs = 1500;
// The fourth argument of KLTCP_FindAlluNodyraNames for the admin search;
// Ether_GetDeviceDescriptionList passes 0 in that place instead.
constexpr std::int32_t kSearchMode = 1;

// The cast keeps the bit pattern, so session -1 becomes 0xFFFFFFFF. Nothing here checks that the
// session is open or known to the device directory.
std::uint32_t connectionOf(std::int32_t session) { return static_cast<std::uint32_t>(session); }

}  // namespace

// Each export in this file wraps one device link call in guarded. The caller's session and record
// pointers go to the device link as given, with no null check here.
extern "C" NETVAN20_API int32_t Ether_ExecDIFCommand(int32_t session, uint16_t code, KLTCP_DIF_COMMAND* record) {
    return guarded([&] { return KLTCP_ExecDIFCommand(connectionOf(session), code, record); });
}

extern "C" NETVAN20_API int32_t Ether_ExecUnifiedCommand(int32_t session, KLTCP_UNIFIED_COMMAND* record) {
    return guarded([&] { return KLTCP_ExecUnifiedCommand(connectionOf(session), record); });
}

// The text, the result pointer and the extra wait are forwarded unchanged. The device link alone
// decides what the extra wait means.
extern "C" NETVAN20_API int32_t Ether_ExecSystemCommand(int32_t session, const char* text, int32_t* result,
                                                        uint32_t extraWaitMs) {
    return guarded([&] { return KLTCP_ExecSystemCommand(connectionOf(session), text, result, extraWaitMs); });
}

// Each output buffer is passed next to its size, in the device link's argument order. The filled
// pointer goes through as given.
extern "C" NETVAN20_API int32_t Ether_ACTGetConnectParameters(int32_t session, char* address, uint32_t addressSize,
                                                              char* port, uint32_t portSize, char* attachText,
                                                              uint32_t attachTextSize, char* extra,
                                                              uint32_t extraSize, uint32_t* filled) {
    return guarded([&] {
        return KLTCP_ACTGetConnectParameters(connectionOf(session), address, addressSize, port, portSize, attachText,
                                             attachTextSize, extra, extraSize, filled);
    });
}

// This search uses the process's own registration from netvan::registration(), unlike the admin
// exports below, which take the registration handle from the caller.
extern "C" NETVAN20_API int32_t Ether_AdminFindAlluNodyraNames(KLTCP_SEARCH_ENTRY* entries, int32_t maxEntries) {
    return guarded([&] { return KLTCP_FindAlluNodyraNames(entries, maxEntries, netvan::registration(), kSearchMode); });
}

// From here on, every export takes the registration handle and device name from the caller and
// opens no session.
extern "C" NETVAN20_API int32_t Ether_AdminGetStatus(uint32_t registrationHandle, const char* deviceName,
                                                     void* adminRecord) {
    return guarded(
        [&] { return KLTCP_AdminGetStatus(registrationHandle, deviceName, adminRecord, kAdminTries, kAdminTryMs); });
}

extern "C" NETVAN20_API int32_t Ether_GetAdminData(uint32_t registrationHandle, const char* deviceName,
                                                   KLTCP_ADMIN_DATA* data) {
    return guarded([&] { return KLTCP_GetAdminData(registrationHandle, deviceName, data); });
}

extern "C" NETVAN20_API int32_t Ether_SetAdminData(uint32_t registrationHandle, const char* deviceName,
                                                   const KLTCP_ADMIN_DATA* data) {
    return guarded([&] { return KLTCP_SetAdminData(registrationHandle, deviceName, data); });
}

extern "C" NETVAN20_API int32_t Ether_AdminSetDeviceName(uint32_t registrationHandle, const char* deviceName,
                                                         const char* longName) {
    return guarded([&] { return KLTCP_AdminSetDeviceName(registrationHandle, deviceName, longName); });
}

extern "C" NETVAN20_API int32_t Ether_AdminGetDeviceName(uint32_t registrationHandle, const char* deviceName,
                                                         char* longName) {
    return guarded([&] { return KLTCP_AdminGetDeviceName(registrationHandle, deviceName, longName); });
}

// The soft boot goes by device name and registration handle, not through an open session.
extern "C" NETVAN20_API int32_t Ether_AdminSoftBoot(uint32_t registrationHandle, const char* deviceName) {
    return guarded([&] { return KLTCP_AdminSoftBoot(registrationHandle, deviceName); });
}

extern "C" NETVAN20_API int32_t Ether_GetSupportedAndActivInterface(uint32_t registrationHandle,
                                                                    const char* deviceName, uint16_t* supported,
                                                                    uint16_t* active) {
    return guarded(
        [&] { return KLTCP_GetSupportedAndActivInterface(registrationHandle, deviceName, supported, active); });
}

// Needs no session or registration: the buffer, its length and the reserved value go to the device
// link as given.
extern "C" NETVAN20_API int32_t Ether_GetHostName(char* buffer, int32_t bufferLength, int32_t reserved) {
    return guarded([&] { return KLTCP_GetHostName(buffer, bufferLength, reserved); });
}

extern "C" NETVAN20_API int32_t Ether_GetLocalIP(int32_t session, char* text) {
    return guarded([&] { return KLTCP_GetLocalIP(connectionOf(session), text); });
}

// The size pointer is passed through as given; this wrapper neither reads nor writes it.
extern "C" NETVAN20_API int32_t Ether_GetAdapterInfoList(void* buffer, uint32_t* size) {
    return guarded([&] { return KLTCP_GetAdapterInfoList(buffer, size); });
}

extern "C" NETVAN20_API int32_t Ether_CopyFile(int32_t session, const char* localPath, const char* devicePath) {
    return guarded([&] { return KLTCP_CopyFile(connectionOf(session), localPath, devicePath); });
}

// No session or registration here; the device link fills all five outputs.
extern "C" NETVAN20_API int32_t Ether_GetIPConflictInfo(uint32_t* kind, char* newName, char* newAddress,
                                                        char* knownName, char* knownAddress) {
    return guarded([&] { return KLTCP_GetIPConflictInfo(kind, newName, newAddress, knownName, knownAddress); });
}
