/* Netvan20: command channels, device administration, host and local
 * addresses, files, conflict information, interfaces and connect parameters.
 *
 * These always use the device link (TCP/IP only, whatever the protocol
 * selector holds): each forwards its arguments to the device link function
 * named with it and returns its result unchanged; see kltcp20.h,
 * kltcp20_admin.h and kltcp20_channels.h for details, limits, codes and who
 * frees what (the answers of DIF and unified commands are the caller's to
 * free as described there). Included by netvan20.h. */
#ifndef NETVAN20_ADMIN_H
#define NETVAN20_ADMIN_H

#include <stdint.h>

#include <kltcp20.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- command channels ------------------------------------------------------- */

/* KLTCP_ExecDIFCommand. */
NETVAN20_API int32_t Ether_ExecDIFCommand(int32_t session, uint16_t code, KLTCP_DIF_COMMAND* record);
/* KLTCP_ExecUnifiedCommand. */
NETVAN20_API int32_t Ether_ExecUnifiedCommand(int32_t session, KLTCP_UNIFIED_COMMAND* record);
/* KLTCP_ExecSystemCommand. */
NETVAN20_API int32_t Ether_ExecSystemCommand(int32_t session, const char* text, int32_t* result,
                                             uint32_t extraWaitMs);
/* KLTCP_ACTGetConnectParameters. */
NETVAN20_API int32_t Ether_ACTGetConnectParameters(int32_t session, char* address, uint32_t addressSize, char* port,
                                                   uint32_t portSize, char* attachText, uint32_t attachTextSize,
                                                   char* extra, uint32_t extraSize, uint32_t* filled);

/* ---- device administration -------------------------------------------------- */

/* KLTCP_FindAlluNodyraNames(entries, maxEntries, the registration of
 * Ether_RegisterToNet, mode 1). */
NETVAN20_API int32_t Ether_AdminFindAlluNodyraNames(KLTCP_SEARCH_ENTRY* entries, int32_t maxEntries);
/* KLTCP_AdminGetStatus with 3 tries of 1500 ms. */
NETVAN20_API int32_t Ether_AdminGetStatus(uint32_t registrationHandle, const char* deviceName, void* adminRecord);
/* KLTCP_GetAdminData, KLTCP_SetAdminData. */
NETVAN20_API int32_t Ether_GetAdminData(uint32_t registrationHandle, const char* deviceName, KLTCP_ADMIN_DATA* data);
NETVAN20_API int32_t Ether_SetAdminData(uint32_t registrationHandle, const char* deviceName,
                                        const KLTCP_ADMIN_DATA* data);
/* KLTCP_AdminSetDeviceName, KLTCP_AdminGetDeviceName (long names). */
NETVAN20_API int32_t Ether_AdminSetDeviceName(uint32_t registrationHandle, const char* deviceName,
                                              const char* longName);
NETVAN20_API int32_t Ether_AdminGetDeviceName(uint32_t registrationHandle, const char* deviceName, char* longName);
/* KLTCP_AdminSoftBoot. */
NETVAN20_API int32_t Ether_AdminSoftBoot(uint32_t registrationHandle, const char* deviceName);
/* KLTCP_GetSupportedAndActivInterface. */
NETVAN20_API int32_t Ether_GetSupportedAndActivInterface(uint32_t registrationHandle, const char* deviceName,
                                                         uint16_t* supported, uint16_t* active);

/* ---- host, local addresses, files, conflicts ---------------------------------- */

/* KLTCP_GetHostName. */
NETVAN20_API int32_t Ether_GetHostName(char* buffer, int32_t bufferLength, int32_t reserved);
/* KLTCP_GetLocalIP: the local address of the session as text. */
NETVAN20_API int32_t Ether_GetLocalIP(int32_t session, char* text);
/* KLTCP_GetAdapterInfoList. */
NETVAN20_API int32_t Ether_GetAdapterInfoList(void* buffer, uint32_t* size);
/* KLTCP_CopyFile: a local file to the device. */
NETVAN20_API int32_t Ether_CopyFile(int32_t session, const char* localPath, const char* devicePath);
/* KLTCP_GetIPConflictInfo. */
NETVAN20_API int32_t Ether_GetIPConflictInfo(uint32_t* kind, char* newName, char* newAddress, char* knownName,
                                             char* knownAddress);

#ifdef __cplusplus
}
#endif

#endif
