/* libkltcp20, the device link library: the PC side of the device protocol.
 *
 * Flat C exports. Every function returns a signed 32-bit status (see
 * kltcp20_status.h) unless stated otherwise. Texts are 8-bit and
 * NUL-terminated; every buffer belongs to the caller unless stated otherwise.
 * Functions that need the platform socket library start it on first use; when
 * that fails they return the start-up failure code (KLTCP_ERR_NOSOCKETLIB when
 * the socket library "libws2_32.so" beside this library is missing or
 * incomplete, KLTCP_ERR_VERSION when it lacks version 2.2).
 */
#ifndef KLTCP20_H
#define KLTCP20_H

#include <stddef.h>
#include <stdint.h>

#include "kltcp20_status.h"

#if defined(KLTCP20_BUILD)
#define KLTCP_API __attribute__((visibility("default")))
#else
#define KLTCP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- address utilities ---------------------------------------------------- */

/* Checks that `subnetMask` is a usable mask for `ipAddress` (dotted texts).
 * 0; KLTCP_ERR_NULLARG for a missing text; KLTCP_ERR_MASK for a mask that is not
 * contiguous, has fewer than 2 or more than 24 host bits, or is shorter than the
 * address class needs (16 bits for 128-191, 24 for 192-223);
 * KLTCP_ERR_ADDRCLASS for addresses 0.x, 127.x and 224 and above;
 * KLTCP_ERR_HOSTPART when the host part is all zeros or all ones. */
KLTCP_API int32_t NetCheckSubnetMask(const char* ipAddress, const char* subnetMask);

/* The PC's host name into `buffer` of `bufferLength` bytes. `reserved` must be
 * 0 (else KLTCP_ERR_NOREG). KLTCP_ERR_RANGE for a missing buffer or a negative
 * length; KLTCP_ERR_BUFSIZE when the name does not fit (the buffer then holds
 * the empty text); other failures give the socket error code. */
KLTCP_API int32_t KLTCP_GetHostName(char* buffer, int32_t bufferLength, int32_t reserved);

/* ---- local addresses -------------------------------------------------------
 *
 * The device link keeps a list of the PC's IPv4 addresses (loopback included),
 * read when the socket library is started (first registration, host name or
 * subnet check) and read again whenever the address list of the PC changes
 * while a registration exists. The list decides which UDP sockets a
 * registration opens. */

/* A DNS server or gateway of a local address. */
typedef struct LocalAddressEntry {
    struct LocalAddressEntry* next; /* next entry of the same list, NULL for the last */
    char text[16];                  /* dotted, at most 15 characters, zero-terminated */
    uint32_t address;               /* host order */
} LocalAddressEntry;

/* One local address as handed to callers. The fields keep the order of the
 * original 32-bit record (68 bytes + 24 per entry there); pointers have the
 * native width and the compiler's natural alignment applies, so on 64-bit
 * Linux the record is 80 bytes and an entry 32 bytes. A record is followed
 * directly by its entries: the DNS servers first, then the gateways. */
typedef struct LocalAddressRecord {
    struct LocalAddressRecord* next; /* next record of the copy, NULL for the last */
    uint32_t size;                   /* this record with its entries, in bytes:
                                        KLTCP_LOCAL_ADDRESS_RECORD_SIZE(entries) */
    uint8_t dhcp;                    /* 1: the adapter obtains its address by DHCP
                                        (the Linux adapter list does not tell: 0) */
    uint8_t gatewayInSubnet;         /* 1: a gateway of the adapter lies in the subnet */
    uint16_t reserved1;              /* 0 */
    uint32_t reserved2;              /* 0 */
    char addressText[16];            /* dotted, at most 15 characters, zero-terminated */
    uint32_t address;                /* host order */
    uint32_t reserved3;              /* 0 */
    char maskText[16];               /* dotted, at most 15 characters, zero-terminated */
    uint32_t mask;                   /* host order */
    LocalAddressEntry* dnsServers;   /* first DNS server entry, or NULL */
    LocalAddressEntry* gateways;     /* first gateway entry, or NULL */
} LocalAddressRecord;

/* Bytes of a record with `entries` DNS server and gateway entries. */
#define KLTCP_LOCAL_ADDRESS_RECORD_SIZE(entries) \
    (sizeof(LocalAddressRecord) + (size_t)(entries) * sizeof(LocalAddressEntry))

/* 1 when `addressNet` (network order) is one of the PC's addresses in
 * the list; 0 otherwise, also when the list cannot be locked. */
KLTCP_API int32_t KLTCP_IsPCIPAddress(uint32_t addressNet);

/* The local address of `connection` and whether its adapter uses DHCP.
 * 1 when that address is in the list: *addressNet (network order) and
 * *dhcp (0 or 1) are set only then. 0 when the address is not in the list, the
 * connection's address cannot be read, or a pointer is missing. */
KLTCP_API int32_t KLTCP_GetAdapterInfo(uint32_t connection, uint32_t* addressNet, uint8_t* dhcp);

/* Copies the list into the caller's `buffer` of *size bytes: the records one
 * after the other, each followed by its entries, with every pointer (next
 * record, DNS servers, gateways, next entry) pointing into `buffer`. The
 * buffer needs no particular alignment, but the pointers are easiest to follow
 * in a buffer aligned for pointers.
 * 0 on success (*size unchanged; an empty list writes a NULL `next` into the
 * first pointer-sized bytes of the buffer, as far as *size allows);
 * KLTCP_ERR_BUFSIZE with the needed size in *size when *size is too small
 * (ask with buffer NULL and *size 0); KLTCP_ERR_NULLARG when `size` is missing,
 * or `buffer` is missing and *size is not 0. */
KLTCP_API int32_t KLTCP_GetAdapterInfoList(void* buffer, uint32_t* size);

/* The local (KLTCP_GetLocalIP) or device-side (KLTCP_GetPeerIP) address of a
 * connection as dotted text into `text` of at least 16 bytes.
 * 0; KLTCP_ERR_NULLARG for a missing buffer; the start-up state when the
 * socket library is not running; the socket error code when the address cannot
 * be read; KLTCP_ERR_SYNC when it cannot be converted to text. */
KLTCP_API int32_t KLTCP_GetLocalIP(uint32_t connection, char* text);
KLTCP_API int32_t KLTCP_GetPeerIP(uint32_t connection, char* text);

/* ---- registrations and datagrams ------------------------------------------
 *
 * A registration owns the UDP sockets through which the library talks to the
 * devices' UDP port: one main socket bound to 0.0.0.0 on a local port of its
 * own, and one socket per local address bound to that address and the same
 * port. It also owns the TCP connections opened through it (NetCall).
 * Broadcasts go out through every per-address socket (on Linux always, as on
 * the newer platform family), so every local network is reached with its own
 * source address. The first registration starts the address monitor thread,
 * the last unregistration stops it.
 *
 * Interface choice: the environment variable KVT_DEVLINK_INTERFACES, when it
 * holds at least one entry, keeps the registrations to some interfaces. It is
 * a comma-separated list of interface names ("eth1") and address/prefix
 * entries ("10.77.0.0/24"; a bare address is that one address), blanks around
 * entries ignored, and it is read when a registration opens its sockets and
 * whenever the address list changes. Per-address sockets are opened only for
 * the local addresses that an entry selects, so searches, status broadcasts
 * and other broadcasts use only those; a datagram to one address that lies on
 * the network of a left-out local address (and of no selected one) is refused
 * with KLTCP_SOCKET_ERROR(10051), while addresses beyond every local network
 * are left to the system's routes. KLTCP_IsPCIPAddress,
 * KLTCP_GetAdapterInfoList, KLTCP_GetAdapterInfo and KLTCP_GetLocalIP still
 * see every address. Unset, empty or only commas and blanks: every interface,
 * as without it. Malformed entries (a name longer than 15 characters or with
 * a blank or '/', an address or prefix that does not parse, a prefix above 32)
 * are ignored and reported to the trace monitor (KLTCP_RegisterSysMonMonitor).
 * A setting that selects no local address leaves the registrations without
 * per-address sockets: searches then find nothing (broadcasts give
 * KLTCP_ERR_SYNC) instead of falling back to every interface. */

/* Registers for the devices' UDP port `portText` (decimal digits, e.g. "1200",
 * or a service name). *handle is set to 0xFFFFFFFF first, and to the new
 * registration's handle on success. Handles are small numbers counted from 0;
 * when every registration is gone the count starts at 0 again, so a stale
 * handle may name a later registration.
 * 0; KLTCP_ERR_NULLARG for a missing argument; the start-up failure code;
 * KLTCP_ERR_NOPORT when the text gives port 0; KLTCP_ERR_NOMEM when the event
 * object cannot be created; KLTCP_ERR_SYNC when the address monitor thread
 * cannot be started. */
KLTCP_API int32_t KLTCP_RegisterToNet(const char* portText, uint32_t* handle);

/* Removes the registration: closes its sockets and shuts down and closes every
 * TCP connection still attached to it (without Ether_ConnectionClosed; the
 * handles must not be used afterwards). 0, also when no registration has that
 * handle; the start-up failure code; KLTCP_ERR_SYNC when the registrations
 * cannot be locked. */
KLTCP_API int32_t KLTCP_UnRegisterFromNet(uint32_t handle);

/* Broadcasts `length` bytes of `data` to the devices' port of the registration
 * (255.255.255.255, through every per-address socket). The result is that of
 * the last socket: 0 when all bytes went out, KLTCP_ERR_PARTIAL when fewer did,
 * or the socket error code. KLTCP_ERR_NULLARG for missing data;
 * KLTCP_ERR_RANGE for a length of 0 or above 0x7FFFFFFF; KLTCP_ERR_NOREG for an
 * unknown handle; KLTCP_ERR_SYNC when the PC has no usable local address. */
KLTCP_API int32_t NetSendDatagram(uint32_t handle, const void* data, uint32_t length);

/* Waits up to `timeoutMs` (0xFFFFFFFF: without limit) for one datagram on any
 * socket of the registration and copies at most `length` bytes of it into
 * `buffer`. *received is always set (0 when nothing came). `sender` is a
 * 16-byte socket address (family 2 as 16 bits, port and address in network
 * order, 8 zero bytes): when both `sender` and `senderLength` are given and
 * *senderLength is at least 16, the sender is copied and *senderLength set to
 * 16; a smaller *senderLength leaves both untouched; when only `senderLength`
 * is given it is set to 0.
 * 0; KLTCP_ERR_TIMEOUT when nothing came; KLTCP_ERR_NULLARG when `received` is
 * missing, or `buffer` is missing and `length` is not 0; KLTCP_ERR_NOREG for an
 * unknown handle; KLTCP_ERR_SYNC when the wait fails; a socket error code. */
KLTCP_API int32_t NetReceiveDatagram(uint32_t handle, void* buffer, uint16_t length, uint16_t* received,
                                     void* sender, uint32_t* senderLength, uint32_t timeoutMs);

/* ---- discovery and name registry -------------------------------------------
 *
 * Devices are found by a search broadcast on the registration's UDP port and
 * known by name. A device name turns into an address through the name
 * resolver file "NETCLNTS.INI" beside this library (one section per device
 * name with "alias" and "lastknownip", CR LF line ends, shared with other
 * processes through file locks), host-name resolution, and a status broadcast
 * by name. Device names have at most 16 characters, long names at most 32. */

/* One device found by a search (48 bytes). Neither text is guaranteed to be
 * NUL-terminated within its field. */
typedef struct KLTCP_SEARCH_ENTRY {
    char name[16];
    char longName[32];
} KLTCP_SEARCH_ENTRY;

#define KLTCP_STATUS_RECORD_SIZE 200 /* a device's status record */
#define KLTCP_ADMIN_RECORD_SIZE 171  /* a device's administrative record */

/* Status record fields (byte offsets): device name (17 bytes, byte 16 is 0),
 * name of the PC the device is connected to (text), connected flag (u16,
 * non-zero while a PC is connected), software version (u32), device type
 * (u16), attach flag (u16, non-zero when the data connection needs the attach
 * sequence). All multi-byte fields little-endian; all other bytes belong to
 * the device. */
#define KLTCP_STATUS_NAME 0
#define KLTCP_STATUS_CONNECTED_PC 17
#define KLTCP_STATUS_CONNECTED_FLAG 34
#define KLTCP_STATUS_SOFTWARE_VERSION 38
#define KLTCP_STATUS_DEVICE_TYPE 48
#define KLTCP_STATUS_ATTACH_FLAG 102

/* Administrative record fields: device name (17 bytes), the IP address the
 * answer came from (4 bytes, network order), 1 when the device uses the
 * interface parameter exchange. */
#define KLTCP_ADMIN_NAME 0
#define KLTCP_ADMIN_ADDRESS 17
#define KLTCP_ADMIN_PARAMETER_EXCHANGE 21

/* How KLTCP_GetStatus found the device's address. */
#define KLTCP_RESOLVED_ADDRESS_TEXT 1    /* the name is a dotted IP address */
#define KLTCP_RESOLVED_LAST_KNOWN 2      /* the last known address of the name */
#define KLTCP_RESOLVED_ALIAS_ADDRESS 3   /* the name's alias, a dotted IP address */
#define KLTCP_RESOLVED_ALIAS_HOST 4      /* host-name resolution of the alias */
#define KLTCP_RESOLVED_NAME_HOST 5       /* host-name resolution of the name */
#define KLTCP_RESOLVED_ADMIN_BROADCAST 6 /* the administrative status broadcast */

typedef struct KLTCP_RESOLVE_INFO {
    char address[40];   /* the dotted IP address used, NUL-terminated */
    uint32_t source;    /* KLTCP_RESOLVED_... */
    uint8_t answered;   /* 1 when a device answered */
    uint16_t port;      /* the registration's UDP port */
    uint8_t reserved1;  /* 0 */
    uint16_t reserved2; /* 0 */
} KLTCP_RESOLVE_INFO;

/* Searches the local networks for devices and fills `entries` (at most
 * `maxEntries`, cleared first) with the names and long names of the devices
 * that answered, each name once. Mode 0 confirms each answer to its device,
 * any other mode confirms by broadcast. Lasts at least 4.5 s (three passes
 * without an answer) and about 16.5 s at most. Answers that conflict with an
 * earlier answer (same address with another name, or same name at another
 * address) are not listed; see KLTCP_GetIPConflictInfo. Returns the number of
 * entries (never negative; 0 also for a missing array). */
KLTCP_API int32_t KLTCP_FindAlluNodyraNames(KLTCP_SEARCH_ENTRY* entries, int32_t maxEntries, uint32_t registration,
                                            int32_t mode);

/* The last address conflict of the searches of this process (cleared when a
 * search starts): *kind 0 none, 1 same address with another name, 2 same name
 * at another address; the name (17 bytes) and dotted address (16 bytes) of the
 * conflicting answer and of the device already known.
 * 0; KLTCP_ERR_NULLARG for a missing pointer; the start-up failure code. */
KLTCP_API int32_t KLTCP_GetIPConflictInfo(uint32_t* kind, char* newName, char* newAddress, char* knownName,
                                          char* knownAddress);

/* The status record of device `name` (used up to its first blank; a dotted IP
 * address asks that address only), trying the resolver file, host-name
 * resolution and the status broadcast by name in turn, `attempts` times each
 * with `timeoutMs` per attempt. `statusRecord` (200 bytes) and `resolveInfo`
 * may be NULL; `resolveInfo` is cleared first and filled on success. What the
 * answer teaches (the device's own name, the name it was asked by, the
 * address) is kept in the resolver file; a last known address that no longer
 * answers is deleted.
 * 0; KLTCP_ERR_ARG for a missing or empty name, a time-out above 60000 ms,
 * more than 20 attempts, or attempts x time-out above 60000 ms;
 * KLTCP_ERR_UNRESOLVED when no device answered; for an address text the
 * query's own failure (KLTCP_ERR_TIMEOUT, KLTCP_ERR_NOREG, a socket error). */
KLTCP_API int32_t KLTCP_GetStatus(uint32_t registration, const char* name, void* statusRecord, uint32_t attempts,
                                  uint32_t timeoutMs, KLTCP_RESOLVE_INFO* resolveInfo);

/* The administrative record (171 bytes, may be NULL) of device `name`, asked
 * for by broadcast, `attempts` times with `timeoutMs` each; the record's bytes
 * 17 to 20 hold the address the answer came from.
 * 0; KLTCP_ERR_NULLARG for a missing name; KLTCP_ERR_TIMEOUT when no device of
 * that name answered; KLTCP_ERR_NOREG for an unknown registration. */
KLTCP_API int32_t KLTCP_AdminGetStatus(uint32_t registration, const char* name, void* adminRecord, uint32_t attempts,
                                       uint32_t timeoutMs);

/* 0 when device `name` answers a status request (3 attempts of 1500 ms);
 * KLTCP_ERR_NORACK when it does not; other failures as KLTCP_GetStatus. */
KLTCP_API int32_t KLTCP_FindRack(uint32_t registration, const char* name);

/* The software version (build code) from the status record of device `name`
 * (3 attempts of 1500 ms). 0; KLTCP_ERR_NULLARG for a missing argument;
 * failures as KLTCP_GetStatus. */
KLTCP_API int32_t KLTCP_GetSoftVersion(uint32_t registration, const char* name, uint32_t* version);

/* The name of the PC that device `name` is connected to, into `pcName` of at
 * least 17 bytes; the empty text when no PC is connected (3 attempts of
 * 1500 ms). 0; KLTCP_ERR_NULLARG for a missing argument; failures as
 * KLTCP_GetStatus. */
KLTCP_API int32_t KLTCP_GetConnectedPCName(uint32_t registration, const char* name, char* pcName);

/* Removes device `name` from the resolver file. 0; KLTCP_ERR_NULLARG for a
 * missing name. */
KLTCP_API int32_t KLTCP_DeleteDevice(const char* name);

/* Takes over the resolver data of device `name` from `text` (the form of
 * KLTCP_GetIPResolverData): alias and last known address as the text has
 * them, or the device forgotten when the text has no alias for it. From the
 * first call on, this process keeps its resolver data in memory only and
 * neither reads nor writes the resolver file again. Does nothing for a
 * missing name. */
KLTCP_API void KLTCP_AddIPResolverData(const char* name, const char* text);

/* The resolver data of device `name` as text into `buffer` of `size` bytes:
 * "[name]", "alias=<alias>" and, when stored, "lastknownip=<address>", each
 * line ended by CR LF; the empty text when the name has no alias.
 * 0; KLTCP_ERR_RANGE for a missing or empty name, a missing buffer or size 0;
 * KLTCP_ERR_BUFSIZE (buffer emptied) when the text with its terminator does
 * not fit. */
KLTCP_API int32_t KLTCP_GetIPResolverData(const char* name, char* buffer, uint32_t size);

/* ---- connections and framing ---------------------------------------------
 *
 * A connection handle is the socket of an open TCP connection to a device;
 * KLTCP_NO_CONNECTION (all bits set) stands for none. A connection belongs to
 * the registration it was opened with until it is hung up; unregistering
 * closes it too. Every transfer failure closes the connection itself (through
 * KLTCP_Hangup, so the network access library hears of it): the caller must
 * not use the handle again and must call NetCall anew. One connection is used
 * by one thread at a time; the functions take no lock. */
#define KLTCP_NO_CONNECTION 0xFFFFFFFFu

/* Answer time-out of every command until KLTCP_SetCooperationMode changes it. */
#define KLTCP_DEFAULT_RESPONSE_TIMEOUT_MS 45000u
/* The longest wait of the library (2^31 - 1 ms, about 24.8 days). Longer
 * time-outs passed to any function count as this one, and so do the sums of
 * the answer time-out and the extra waits of some commands. */
#define KLTCP_MAX_TIMEOUT_MS 0x7FFFFFFFu

/* Scatter/gather buffer of NetSendMultipleBuffers: a 32-bit length and a pointer. */
typedef struct KLTCP_BUFFER {
    uint32_t len;
    char* buf;
} KLTCP_BUFFER;

/* Opens a TCP connection to device `deviceName` (only the part before its
 * first blank counts, at most 255 characters) at the port `portText` (decimal
 * digits that read back identically, e.g. "1200"; any other text is looked up
 * as a service name) and attaches it to `registration`. The address comes
 * from the first of these that connects: the last known address of the name in
 * the resolver file, the name's alias there (an address text, or a host name
 * that is resolved), the host-name resolution of the name itself (so an
 * address text is used as it stands), and the administrative status broadcast
 * by name through the registration (3 attempts of 1500 ms). The addresses the
 * resolver file remembers (last known address and alias) may by now belong to
 * another device: each is first asked for its status (2 attempts of 500 ms).
 * Where a device of another name answers, the address is kept only as a
 * fallback, and the later sources look for the device that carries the name
 * (once there is a fallback, the name's own host-name resolution is taken only
 * when the named device answers there); the fallback is connected only when
 * none finds it (a renamed device, still reached by its old name). An address
 * where nothing answers the status request is connected as before. A last
 * known address that no longer connects is deleted from the resolver file;
 * for names with an alias the address that connected is stored as the new one. Each
 * connect may take up to the answer time-out. The connection sends in pieces
 * of 4096 bytes without delay, with the answer time-out as its send time-out
 * and 120000 ms as its receive time-out.
 * *connection is set to KLTCP_NO_CONNECTION first and to the handle on
 * success. 0; KLTCP_ERR_NULLARG for a missing argument; the start-up failure
 * code; KLTCP_ERR_UNRESOLVED when no address was found; KLTCP_ERR_CONNTIMEOUT
 * when the last connect timed out; the socket error code of the last failed
 * connect (KLTCP_SOCKET_ERROR(10061) when refused); KLTCP_ERR_NOREG when
 * `registration` does not exist (the new connection is closed again). */
KLTCP_API int32_t NetCall(uint32_t registration, const char* deviceName, const char* portText,
                          uint32_t* connection);
/* NetCall, with KLTCP_ERR_NULLARG for a missing device name. */
KLTCP_API int32_t KLTCP_Call(uint32_t registration, const char* deviceName, const char* portText,
                             uint32_t* connection);
/* Shuts down and closes the connection when it is open (opened by NetCall and
 * not closed since; its registration still exists), without telling the
 * network access library; the device password it used goes with it. 0, also when the connection is unknown;
 * the start-up failure code. */
KLTCP_API int32_t NetHangup(uint32_t connection);
/* Calls Ether_ConnectionClosed(connection) of the network access library when
 * it is loaded in the process, then closes the connection as NetHangup does
 * and returns its result. */
KLTCP_API int32_t KLTCP_Hangup(uint32_t connection);
/* Sends all `length` bytes in pieces of at most 4096, taking the cooperation
 * pause before a piece when one is due. 0 (also for length 0);
 * KLTCP_ERR_NULLARG for missing data; KLTCP_ERR_TIMEOUT when the send timed
 * out; KLTCP_ERR_NOTSOCK for KLTCP_NO_CONNECTION; other socket error codes.
 * Failures close the connection. */
KLTCP_API int32_t NetSend(uint32_t connection, const void* data, uint32_t length);
/* Sends the `count` buffers in one gather call. 0 (also for count 0);
 * KLTCP_ERR_NULLARG for a missing array or a missing buffer of non-zero
 * length; a socket error code (the connection is then closed). */
KLTCP_API int32_t NetSendMultipleBuffers(uint32_t connection, uint32_t count, const KLTCP_BUFFER* buffers);
/* Receives at most `length` bytes once; *received gets the count (0 on
 * failure). A time-out of 0 blocks (bounded by the connection's 120000 ms
 * receive time-out). 0 at once for length 0; KLTCP_ERR_NULLARG for a missing
 * buffer or count; KLTCP_ERR_NOMEM when no event object can be made;
 * KLTCP_ERR_TIMEOUT when nothing arrived within `timeoutMs`;
 * KLTCP_ERR_EMPTYREAD when a receive with time-out ended without bytes (the
 * device closed the connection); KLTCP_ERR_CLOSED when the device closed it
 * during a blocking receive, or the receive was aborted; other socket error
 * codes. Failures close the connection. */
KLTCP_API int32_t NetReceive(uint32_t connection, void* buffer, uint32_t length, uint32_t* received,
                             uint32_t timeoutMs);
/* Receives exactly `length` bytes before `timeoutMs` has passed (at most
 * KLTCP_MAX_TIMEOUT_MS): 0; KLTCP_ERR_TIMEOUT (also at once for a time-out of
 * 0 with a length above 0);
 * the failures of NetReceive. Failures close the connection. */
KLTCP_API int32_t NetReceiveExact(uint32_t connection, void* buffer, uint32_t length, uint32_t timeoutMs);
/* Sets, for the whole process, the cooperation pause of sends (when `enabled`
 * is not 0: a pause of `pauseMs` once more than `intervalMs` have passed since
 * the last pause; defaults off, 20 and 5) and the answer time-out of every
 * command (`responseTimeoutMs`, default 45000), which is also the send
 * time-out of new connections. `reserved` is stored and has no effect.
 * Valid answer time-outs are 1 to KLTCP_MAX_TIMEOUT_MS: 0 sets the default
 * (KLTCP_DEFAULT_RESPONSE_TIMEOUT_MS) and larger values set
 * KLTCP_MAX_TIMEOUT_MS, so that answers and sends are always bounded alike. */
KLTCP_API void KLTCP_SetCooperationMode(uint8_t enabled, uint32_t intervalMs, uint32_t pauseMs, int32_t reserved,
                                        uint32_t responseTimeoutMs);

/* ---- memory, values and control --------------------------------------------
 *
 * Commands on an open connection. The device's memory is 16-bit words at
 * 32-bit word addresses; addresses are passed through unchanged. Word and
 * double-word buffers hold the values in the PC's (little-endian) order.
 * Answers are awaited with the answer time-out (KLTCP_SetCooperationMode),
 * some with an extra time named below. Every transfer failure is returned as
 * the status of NetSend / NetReceiveExact and has closed the connection
 * (KLTCP_ERR_TIMEOUT when the device does not answer in time or answers short,
 * KLTCP_ERR_EMPTYREAD when it closed the connection). Device values returned
 * as results are sign-extended where the device sends 16 bits. */

/* The value of the word at `address` into *value. An answer that took more
 * than 1500 ms is asked for once more and the second answer counts, except
 * for the device state word 0x500286 when the first answer's bit 7 is clear.
 * 0; KLTCP_ERR_NULLARG for a missing `value`; a transfer status. */
KLTCP_API int32_t KLTCP_ReadValue(uint32_t connection, uint32_t address, uint16_t* value);
/* Writes one word; the device does not answer. 0; a send status. */
KLTCP_API int32_t KLTCP_WriteValue(uint32_t connection, uint32_t address, uint16_t value);
/* Reads `words` words from `address` on into `buffer`, received in pieces of
 * at most 8192 bytes. 0 (for 0 words right after the request);
 * KLTCP_ERR_NULLARG for a missing buffer; a transfer status. */
KLTCP_API int32_t KLTCP_ReadBlock(uint32_t connection, uint32_t address, uint16_t* buffer, uint32_t words);
/* Writes `words` words to `address` on, sent in pieces of at most 8192 bytes.
 * Modes 1 and 3 get no answer; mode 2 is the write the device acknowledges
 * (awaited with the answer time-out + 1500 ms), whose result is returned.
 * 0; the device's result in mode 2; KLTCP_ERR_NULLARG for missing data;
 * KLTCP_ERR_ANSWER for another mode (nothing is sent); a transfer status. */
KLTCP_API int32_t KLTCP_WriteBlock(uint32_t connection, uint32_t address, const uint16_t* data, uint32_t words,
                                   uint32_t mode);
/* Reads `count` 32-bit words from `address` on into `buffer`, then the
 * device's status. 0 for count 0 (the request is sent, no status is read);
 * else the device's status; KLTCP_ERR_NULLARG for a missing buffer; a
 * transfer status. */
KLTCP_API int32_t KLTCP_ReadDWordBlock(uint32_t connection, uint32_t address, uint32_t* buffer, uint32_t count);
/* Writes `length` bytes to the arbiter at `address`; no answer. 0;
 * KLTCP_ERR_NULLARG for missing data; a send status. */
KLTCP_API int32_t KLTCP_WriteArbiterBlock(uint32_t connection, uint32_t address, const void* data,
                                          uint32_t length);
/* The FIFO header at `address` (`selector` as the device defines it): 36
 * bytes into `firstPart`, 30 bytes into `secondPart`. The device's status;
 * KLTCP_ERR_NULLARG for a missing part; a transfer status. */
KLTCP_API int32_t KLTCP_GetFifoHeader(uint32_t connection, uint32_t address, void* firstPart, void* secondPart,
                                      uint16_t selector);

/* The most data that KLTCP_GetHDCluster takes per requested cluster. */
#define KLTCP_HD_CLUSTER_MAX_BYTES 65536u

/* Reads the data of a chain of disk clusters: *cluster in: the start cluster,
 * *count in: the number of clusters (the low 16 bits of each are sent). The
 * data of the clusters goes to `buffer`, which must hold
 * KLTCP_HD_CLUSTER_MAX_BYTES for each requested cluster. On success *cluster
 * is the next cluster after the data read (0xFFFF: the chain ended) and
 * *count the number of bytes read. Each part of the answer is awaited with the
 * answer time-out + 4100 ms. Nothing is sent for a count of 0 (0 returned),
 * nor for the start cluster 0xFFFF (0 returned, *count set to 0).
 * 0; KLTCP_ERR_NULLARG for a missing pointer; the device's status when it
 * reports an error (the outputs are then unchanged); KLTCP_ERR_TOOLONG when
 * the device sends more than the buffer holds, KLTCP_ERR_ANSWER when it
 * continues a cluster without data (both close the connection); a transfer
 * status. */
KLTCP_API int32_t KLTCP_GetHDCluster(uint32_t connection, uint32_t* cluster, uint32_t* count, void* buffer);

/* Sends an I2C command list: words[0] is the I2C operation code; the
 * operation decides how many words form the command head (codes 1, 3: 2;
 * 2: 3; 4, 6-9, 13-15, 18-21: 4; 5, 10-12, 16: 5; 17: 6; others: 0). The
 * device's answer words are read with KLTCP_I2CReceiveBlock. 0;
 * KLTCP_ERR_NULLARG for missing words; KLTCP_ERR_RANGE for a count of 0, more
 * than 4092 words, or fewer words than the head (nothing is sent); a send
 * status. */
KLTCP_API int32_t KLTCP_I2CWriteCommand(uint32_t connection, const uint16_t* words, uint16_t count);
/* Receives `count` answer words of an I2C command into `buffer` (awaited with
 * the answer time-out + 5000 ms). 0 (also for count 0); KLTCP_ERR_NULLARG for a
 * missing buffer; a transfer status. */
KLTCP_API int32_t KLTCP_I2CReceiveBlock(uint32_t connection, uint16_t* buffer, uint16_t count);
/* Asks the device to prepare a reboot. 0 when it accepts (it answers
 * KLTCP_MARKER_WORD, kltcp20_device_words.h); KLTCP_ERR_ANSWER for any other
 * answer; a transfer status. */
KLTCP_API int32_t KLTCP_SetReboot(uint32_t connection);
/* Resets the device with `value`; its answer is awaited with the answer
 * time-out + `extraWaitMs`. The device's result; a transfer status. */
KLTCP_API int32_t KLTCP_ResetDevice(uint32_t connection, uint16_t value, uint32_t extraWaitMs);
/* Logs in to the rack `rackName` (at most 16 characters). The device's answer
 * negated (0: accepted); KLTCP_ERR_NULLARG for a missing name; KLTCP_ERR_RANGE
 * for a longer name (nothing is sent); a transfer status. */
KLTCP_API int32_t KLTCP_RackLogIn(uint32_t connection, const char* rackName);

/* ---- the device's long name ----------------------------------------------- */

/* The device's long name (at most 32 characters) into `longName` of at least
 * 33 bytes, always NUL-terminated. 0; KLTCP_ERR_NULLARG for a missing buffer;
 * a transfer status. */
KLTCP_API int32_t KLTCP_GetuNodyraName(uint32_t connection, char* longName);
/* Gives the device the long name `longName` (at most 32 characters); the
 * answer is awaited with the answer time-out + 1500 ms. The device's answer
 * (0: changed); KLTCP_ERR_NULLARG for a missing name; KLTCP_ERR_RANGE for a
 * longer name (nothing is sent); a transfer status. */
KLTCP_API int32_t KLTCP_ChangeNodyraName(uint32_t connection, const char* longName);

/* ---- file transfer ----------------------------------------------------------
 *
 * Device paths are sent exactly as given ("\klifpc1.exe", "/mnt/intern/x");
 * with their terminating zero they may take at most 256 bytes. Local paths
 * are paths of this PC. Writes have no answer from the device: success means
 * that every byte was handed to the connection. Reads come in pieces of at
 * most 8186 bytes; file answers are awaited with the answer time-out + 1500 ms
 * per piece. */

/* The program kinds of KLTCP_GetFileVersion, KLTCP_GetKLFileVersion and the
 * firmware functions: 4 is the PC-interface program KLIFPC1, 5 to 10 the
 * device's main software package. */
#define KLTCP_PROGRAM_KLIFPC1 4
#define KLTCP_PROGRAM_PACKAGE_FIRST 5
#define KLTCP_PROGRAM_PACKAGE_LAST 10

/* Sends the local file `localPath` to the device file `devicePath` (created or
 * replaced). The whole file is read before anything is sent.
 * 0; KLTCP_ERR_NULLARG for a missing path; KLTCP_ERR_RANGE for a device path
 * of 256 characters or more, or a local file of 4 GiB or more;
 * KLTCP_ERR_FILEOPEN when the local file cannot be opened or sized;
 * KLTCP_ERR_FILEREAD when it is empty or cannot be read (nothing is sent);
 * KLTCP_ERR_NOMEM when it does not fit in memory; a send status. */
KLTCP_API int32_t KLTCP_CopyFile(uint32_t connection, const char* localPath, const char* devicePath);

/* Writes `length` bytes of `data` to the device file `devicePath` (created or
 * replaced). 0, at once and with nothing sent, for a length of 0;
 * KLTCP_ERR_NULLARG for a missing path, or missing data with a length above 0;
 * KLTCP_ERR_RANGE for a device path of 256 characters or more; a send status. */
KLTCP_API int32_t KLTCP_WriteToFile(uint32_t connection, const void* data, uint32_t length, const char* devicePath);

/* Reads up to *length bytes of the device file `devicePath` from byte `offset`
 * on into `buffer`. 0 when the file ended (*length: the bytes received);
 * KLTCP_MORE_DATA when the buffer is full and the file goes on (*length: the
 * bytes received); for *length 0 nothing is sent and KLTCP_MORE_DATA comes at
 * once. On every other result *length holds the number of bytes still wanted,
 * and the buffer may be filled in part: the device's own status (for example
 * KLTCP_ERR_NOTFOUND for a missing file); KLTCP_ERR_NULLARG for a missing path
 * or length, or a missing buffer with *length above 0; KLTCP_ERR_RANGE for a
 * device path of 256 characters or more; KLTCP_ERR_TOOLONG when the device
 * sends a piece longer than the bytes still wanted, KLTCP_ERR_ANSWER when it
 * announces more pieces with an empty one (both close the connection); a
 * transfer status. */
KLTCP_API int32_t KLTCP_ReadFileToMem(uint32_t connection, const char* devicePath, uint32_t offset, void* buffer,
                                      uint32_t* length);

/* Copies the device file `devicePath` into the local file `localPath`
 * (created or emptied), in reads of 8186 bytes. 0; KLTCP_ERR_NULLARG,
 * KLTCP_ERR_RANGE as KLTCP_ReadFileToMem; KLTCP_ERR_FILEOPEN when the local
 * file cannot be created; KLTCP_ERR_NOTFOUND when it cannot be written
 * completely; a failure of a read as KLTCP_ReadFileToMem gives it (the part
 * copied so far stays in the local file); KLTCP_ERR_ANSWER when the device
 * says the file goes on but sends nothing; KLTCP_ERR_RANGE when it goes on
 * beyond 4 GiB. */
KLTCP_API int32_t KLTCP_CopyKLFile(uint32_t connection, const char* devicePath, const char* localPath);

/* The version number of the local program file `localPath` of program `kind`:
 * the 32-bit little-endian value behind the first occurrence of the kind's
 * pattern, "KLIFPC1 " (kind 4) or "ZORF    " (kinds 5 to 10), each character
 * stored as a 16-bit unit. *version is set to 0 first.
 * 0; KLTCP_ERR_RANGE for a missing path or pointer or a kind that is not 4 to
 * 10; KLTCP_ERR_FILEOPEN when the file cannot be opened; KLTCP_ERR_NOTFOUND
 * when it cannot be read, has no pattern, or the version is 0. */
KLTCP_API int32_t KLTCP_GetFileVersion(uint16_t kind, const char* localPath, uint32_t* version);

/* The version of the program of `kind` installed on the device
 * ("\klifpc1.exe" for kind 4, "/opt/kvt/zorfixd" for kinds 5 to 10) as the
 * device finds it behind the kind's pattern: its low 16 bits, 0 when the
 * device finds none. 0; KLTCP_ERR_NULLARG for a missing pointer;
 * KLTCP_ERR_RANGE for a kind that is not 4 to 10; a transfer status. */
KLTCP_API int32_t KLTCP_GetKLFileVersion(uint32_t connection, uint16_t kind, uint16_t* version);

/* ---- firmware update and verify -------------------------------------------- */

/* Brings new device software from the local file `localPath` onto the device;
 * the device installs it by itself.
 * Kind 4: the file goes to "\klifpc1.exe" and its CRC-16/CCITT-FALSE, as
 * lowercase hexadecimal text with its zero byte, to "\klifpc1.chk" (only when
 * the upload worked).
 * Kinds 5 to 10: the file beside `localPath` with the extension ".fw" goes to
 * "/var/tmp/zorf.tgz". When a service pack lies beside it (same name part
 * without regard to case, extension ".sp<N>" or ".sp<N>beta<M>") that the
 * device's "/etc/kvt-servicepack" ("SERVICEPACK20 = <n>" in its first line)
 * does not name as installed (n < N), the ".fw" file goes to
 * "/var/tmp/zorf.fw" and the best service pack (highest N; for equal N a
 * release before any beta, then the highest M) to "/var/tmp/zorf.tgz".
 * 0; KLTCP_ERR_RANGE for a missing path or a kind that is not 4 to 10;
 * KLTCP_ERR_FILEOPEN / KLTCP_ERR_FILEREAD when a local file cannot be opened /
 * read (or is empty); the first failing upload's status. */
KLTCP_API int32_t KLTCP_FirmwareUpdate(uint32_t connection, uint16_t kind, const char* localPath);

/* KLTCP_Verify of `localPath` against the installed program of `kind`:
 * "\klifpc1.exe" (kind 4) or "/opt/kvt/zorfixd.new" (kinds 5 to 10).
 * KLTCP_ERR_RANGE for a missing path or a kind that is not 4 to 10. */
KLTCP_API int32_t KLTCP_VerifyFirmware(uint32_t connection, uint16_t kind, const char* localPath);

/* Compares the local file with the device file, in reads of 8186 bytes.
 * 0 when they are equal byte for byte; KLTCP_ERR_MISMATCH when they differ in
 * a byte or in length (an empty local file never matches); KLTCP_ERR_NULLARG
 * for a missing path; KLTCP_ERR_RANGE for a device path of 256 characters or
 * more; KLTCP_ERR_FILEOPEN when the local file cannot be opened;
 * KLTCP_ERR_NOTFOUND when it cannot be sized or read; a read failure as
 * KLTCP_ReadFileToMem gives it. */
KLTCP_API int32_t KLTCP_Verify(uint32_t connection, const char* localPath, const char* devicePath);

/* Asks the device whether it accepts an update described by the 8 values of
 * `identification` (the low 16 bits of each are sent). The device's signed
 * 16-bit answer (0: accepted); KLTCP_ERR_NULLARG for a missing pointer; a
 * transfer status. */
KLTCP_API int32_t KLTCP_IsFirmwareUpdateValid(uint32_t connection, const int32_t* identification);

#ifdef __cplusplus
}
#endif

#include "kltcp20_admin.h"
#include "kltcp20_channels.h"
#include "kltcp20_session.h"

#endif
