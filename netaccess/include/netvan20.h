/* Netvan20, the network access library: device sessions over the device link
 * (libkltcp20, TCP/IP) or NetBIOS, with the device directory that follows the
 * sessions, and the device calls forwarded to the device link.
 *
 * Exports are plain C functions (Ether_ReceiveChannelDataEx alone has C++
 * linkage). Every one returns a signed 32-bit status (netvan20_codes.h). Every
 * buffer is the caller's; the library frees nothing that a caller handed in
 * and hands out nothing that a caller must free, except:
 * - the texts of Ether_XMLRPCCallPtr and Ether_XMLRPCExecutePtr: global memory
 *   blocks, freed by the caller with GlobalFree (libkvtplatform);
 * - string objects (NETVAN_STRING): made by Ether_StringCreate, freed with
 *   Ether_StringFree;
 * - the answers of Ether_ExecDIFCommand and Ether_ExecUnifiedCommand: freed by
 *   the caller as kltcp20_channels.h describes;
 * and the descriptor tables of Ether_ReceiveChannelData and
 * Ether_ReceiveChannelDataEx stay the library's (valid until the next call on
 * that session; never freed by the caller).
 *
 * The headers: this one (set-up, sessions), netvan20_device.h (device calls on
 * a session), netvan20_channels.h (channel data), netvan20_admin.h (command
 * channels, administration, addresses, files; TCP/IP only), netvan20_xmlrpc.h,
 * netvan20_password.h, netvan20_descriptions.h, netvan20_remote.h (tunnel),
 * netvan20_firmware.h (files, updates, reboot, I2C), netvan20_netbios.h (the
 * NetBIOS-only exports: local name, flash, device data), netvan20_codes.h. docs/netvan20.md explains
 * the order of use, streaming, settings, the tunnel, NetBIOS and threads.
 *
 * Transport: the protocol selector (Ether_SetProtokoll, Ether_RegisterToNet)
 * decides per call: 1 sends the call through the device link (the device
 * link's status codes come back unchanged); any other value, also the value at
 * load (0), runs the NetBIOS form. Exports marked "TCP/IP only" use the device
 * link whatever the selector holds; those marked "NetBIOS only" never do.
 * Each export's comment names its transports: "TCP/IP" the device link
 * function it calls, "NetBIOS" its request (by request code) on the session or
 * its datagram. On a machine without a valid NetBIOS adapter the NetBIOS forms
 * report 35 (invalid adapter number) from adapter selections and NetBIOS
 * primitives (sessions, requests, datagrams; Ether_Open gives -35) and
 * ETHER_ERR_NOADAPTER (-3035) from registering a local name.
 *
 * Session handles: in TCP/IP mode a session is the device link's connection
 * handle (never -1 for an open session); in NetBIOS mode the NetBIOS local
 * session number (1..254). Pass it back unchanged.
 *
 * Threads: the set-up calls are meant for the start, before sessions are used
 * from several threads (they set process-wide values without a lock).
 * Different sessions may be opened, used and closed from several threads at
 * once; calls on one session are serialised by the caller (one request and its
 * answer at a time). The device directory has its own lock (waits of at most
 * 2000 ms; -5 when it cannot be taken), which the device link's call-back
 * (Ether_ConnectionClosed) takes too. The NetBIOS datagram exchanges
 * (Ether_GetStatus, Ether_CancelSession, Ether_DeleteName and the device
 * search) each use one process-wide control block, guarded by a lock of its
 * own: a second call of the same kind waits for the first. docs/netvan20.md
 * gives the whole contract.
 *
 * Global profile: Ether_ReadGlobalProfile reads section "EtherNet" from the
 * registry key HKEY_CURRENT_USER\Software\<company>\kvt Devices\Interface, or,
 * for a missing or empty company key, from the file "netvan20.ini" in the
 * folder named by the environment variable NETVAN20_PROFILE_DIR, else
 * "/etc/kvt". */
#ifndef NETVAN20_H
#define NETVAN20_H

#include <stdint.h>

#include <kltcp20.h>

#include "netvan20_channels.h"
#include "netvan20_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(NETVAN20_BUILD)
#define NETVAN20_API __attribute__((visibility("default")))
#else
#define NETVAN20_API
#endif

/* ---- set-up ----------------------------------------------------------------
 *
 * Order of use: optionally Ether_SetUserID; TCP/IP: Ether_ReadGlobalProfile,
 * then Ether_RegisterToNet with a protocol other than 0 (or
 * Ether_MonitorRegisterToNet, or Ether_SetProtokoll(.., handle, 1) with a
 * handle registered elsewhere); then per device Ether_Open .. Ether_Close;
 * at the end Ether_UnRegisterFromNet. */

/* Sets the protocol selector. Protocol 1 also stores `registrationHandle` as
 * the registration of every later device link call; any other protocol
 * selects `adapter` as Ether_SetAdapter does. Returns 0. */
NETVAN20_API int32_t Ether_SetProtokoll(int32_t adapter, int32_t registrationHandle, int32_t protocol);

/* Selects the NetBIOS adapter (low 8 bits of `adapter`). Returns 0; the
 * selection itself may fail (see Ether_RegisterToNet). */
NETVAN20_API int32_t Ether_SetAdapter(int32_t adapter);

/* Stores the user class when it is 1, 2, 4, 8, 16, 32 or 64; other values are
 * ignored. 32 and 64 move channel data to the session set; 64 also makes
 * Ether_Open open monitor-type sessions (connection type 4). Returns 0. */
NETVAN20_API int32_t Ether_SetUserID(int32_t userClass);

/* Reads the global profile once per process (later calls do nothing, whatever
 * their key) and hands it to the device link (KLTCP_SetCooperationMode):
 * section "EtherNet", values "BeCooperative" (0), "EtherWorkTime" (20),
 * "EtherSleepTime" (5), "EtherResponseTimeout" (20), "EtherTransferTimeout"
 * (45000; compared unsigned: below 500 becomes 500, above 200000 becomes
 * 200000). The transfer time-out is also the answer wait of
 * Ether_ReceiveCmdAnswer. `companyKey` may be NULL. The result carries no
 * status (0). */
NETVAN20_API int32_t Ether_ReadGlobalProfile(const char* companyKey);

/* Registers to the network. Sets the protocol selector to `protocol`.
 * Protocol other than 0: sets *registrationHandleOut to -1, registers with the
 * device link on the port `portName` (KLTCP_RegisterToNet), keeps the handle
 * for later calls and returns the device link's result (only protocol 1 makes
 * later calls use the device link). Protocol 0: selects `adapter` (35 when it
 * is invalid) and registers `localName` as the NetBIOS name.
 * ETHER_ERR_NULLARG for a missing localName (also in TCP/IP mode) or, in
 * TCP/IP mode, a missing registrationHandleOut. `reserved` is not used. */
NETVAN20_API int32_t Ether_RegisterToNet(const char* localName, int32_t reserved, int32_t protocol, int32_t adapter,
                                         const char* portName, uint32_t* registrationHandleOut);

/* The TCP/IP half of Ether_RegisterToNet alone, with the protocol selector
 * set to 1. ETHER_ERR_NULLARG for a missing registrationHandleOut. */
NETVAN20_API int32_t Ether_MonitorRegisterToNet(int32_t reserved1, int32_t reserved2, const char* portName,
                                                uint32_t* registrationHandleOut);

/* Protocol other than 0: KLTCP_UnRegisterFromNet(registrationHandle).
 * Protocol 0: selects `adapter` (35 when invalid) and removes the NetBIOS
 * name registered on it. */
NETVAN20_API int32_t Ether_UnRegisterFromNet(const char* localName, int32_t protocol, int32_t adapter,
                                             uint32_t registrationHandle);

/* Two names of one function that does nothing and returns 0. */
NETVAN20_API int32_t Ether_RegisterTCPClientTask(void);
NETVAN20_API int32_t Ether_UnRegisterTCPClientTask(void);

/* ---- sessions -------------------------------------------------------------- */

/* Answer of a device to the connection type request while a session opens
 * (524 bytes): the same record as the device link's KLTCP_CONNECTION_TYPE_ANSWER.
 * `result` is -4 when the device gave no answer code. */
typedef KLTCP_CONNECTION_TYPE_ANSWER ETHER_CONNECT_STATUS_BLOCK;

/* Opens a session to the device and returns its handle (> 0 in NetBIOS mode,
 * never -1 in TCP/IP mode), or an error. TCP/IP: Ether_OpenConnection with
 * connection type 2 (4 for user class 64); an answer code of the device
 * (between -10000 and 0, other than -4) closes the session again and is
 * returned. NetBIOS: a call to the device; a failure is the negated NetBIOS
 * return code. ETHER_ERR_NULLARG for a missing name. */
NETVAN20_API int32_t Ether_Open(const char* deviceName);

/* TCP/IP only. Opens a device link connection of `connectionType` to the
 * device and records it in the device directory:
 * types 2 and 5 at the port this program registered (KLTCP_GetRegisteredPort),
 * types 3 and 4 (monitor) at the port the device reports in its status; the
 * opens of types 3 and 4 are serialised by a process-wide lock (at most
 * 2000 ms of waiting, then -5; a holder thread that ended without letting go
 * also gives -5 once, after which the lock works again). When the device's
 * status shows no connection-type support (the word at offset 102 is 0), no
 * connection type is requested. A device that demands a log-in for which the
 * device link knows no password is tried once more with the password saved in
 * the device's settings. *sessionOut: the session, -1 on failure.
 * *statusBlockOut: the device's answer (result -4 when it gave none); an answer
 * code there does not make this call fail. ETHER_ERR_NOSTART for another
 * connection type; ETHER_ERR_NULLARG for a missing name or output; the
 * device link's codes. */
NETVAN20_API int32_t Ether_OpenConnection(uint32_t registrationHandle, const char* deviceName,
                                          int32_t connectionType, int32_t* sessionOut,
                                          ETHER_CONNECT_STATUS_BLOCK* statusBlockOut);

/* TCP/IP only. Opens a monitor session (connection type 4). *sessionOut is set
 * to -1 first. Returns 0, or the device's answer code when it is not an error
 * (the session stays open), or an error (an answer code between -10000 and 0
 * closes the session). ETHER_ERR_NULLARG for a missing sessionOut or name. */
NETVAN20_API int32_t Ether_MonitorOpen(uint32_t registrationHandle, const char* deviceName, int32_t* sessionOut);

/* Closes the session. TCP/IP: KLTCP_Hangup, returns 0. NetBIOS: the hang-up's
 * return code (24, session ended abnormally, is retried once and gives 0). */
NETVAN20_API int32_t Ether_Close(int32_t session);
/* TCP/IP only: KLTCP_Hangup; returns 0. */
NETVAN20_API int32_t Ether_MonitorClose(int32_t session);
/* TCP/IP: KLTCP_Hangup, returns 0. NetBIOS: the cancel datagram to the device
 * (ETHER_ERR_NULLARG for a missing name). */
NETVAN20_API int32_t Ether_CancelSession(int32_t session, const char* deviceName);

/* Called by the device link inside KLTCP_Hangup, before the connection is
 * closed: the device directory forgets the session (its entry stays, with no
 * session and no channel-data engine). Returns 0; -5 when the directory could
 * not be locked in time. */
NETVAN20_API int32_t Ether_ConnectionClosed(int32_t session);

/* Checks that a device answers its status request (TCP/IP: KLTCP_GetStatus,
 * 3 tries of 1500 ms; NetBIOS: the status datagram of Ether_GetStatus).
 * 0 or the transport's result; ETHER_ERR_NORACK when it did not answer or
 * its name could not be resolved. ETHER_ERR_NULLARG for a missing name. */
NETVAN20_API int32_t Ether_FindRack(const char* deviceName);

/* Returns 0 at once when `check` is 0. Otherwise queries the device's status
 * through the device link whatever the protocol selector holds (starting the
 * device's tunnel first when one is set up):
 * a time-out of 3 ms or more is split into 3 tries of timeoutMs / 3, a shorter
 * one is one try of timeoutMs. *resolveInfoOut (may be NULL) tells how the
 * device was found. The device link's result; ETHER_ERR_NULLARG for a missing
 * name (when checking). `reserved` is not used. */
NETVAN20_API int32_t Ether_IsDeviceReachable(uint32_t registrationHandle, const char* deviceName, uint32_t timeoutMs,
                                             KLTCP_RESOLVE_INFO* resolveInfoOut, uint8_t check, int32_t reserved);

/* Returns 0. */
NETVAN20_API int32_t Ether_GetErrorStatus(int32_t session);

/* Link soak test: up to `loops` passes, each writing `words` 16-bit words of
 * 0x5A5A (at most 3650; more are cut to 3650) to the device address 0x420120
 * and reading them back (not compared); stops after the first pass in which a
 * call fails. Returns the number of passes run (0 for loops <= 0). The session
 * is passed on whole in TCP/IP mode and as its low 8 bits in NetBIOS mode. */
NETVAN20_API int32_t Ether_Debug(int32_t session, int32_t loops, int32_t words);

/* NetBIOS only: action 1, 2 and 3 send the network control requests 0x1D,
 * 0x20 and 0x21 on the session; another action gives ETHER_ERR_ARG. */
NETVAN20_API int32_t Ether_ControlNet(int32_t session, int32_t action);

#ifdef __cplusplus
}
#endif

#include "netvan20_device.h"
#include "netvan20_admin.h"
#include "netvan20_xmlrpc.h"
#include "netvan20_password.h"
#include "netvan20_descriptions.h"
#include "netvan20_remote.h"
#include "netvan20_firmware.h"
#include "netvan20_netbios.h"

#endif
