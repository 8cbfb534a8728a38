/* libkltcp20: device administration (file entries, small files, soft boot, long name, administration
 * records). Part of kltcp20.h, which includes it; include kltcp20.h.
 *
 * A device's network settings are administered without a TCP connection, by
 * datagrams broadcast through a registration and addressed to the device by
 * its name (at most 16 characters are sent), so that a device with a wrong
 * address can still be reached. Older devices keep their settings in network
 * files ("\pctcp.eth", "\pctcp.ppp", "\pctcp.ini") and small flag and script
 * files, read and written entry by entry; devices whose administrative record
 * has byte KLTCP_ADMIN_PARAMETER_EXCHANGE set keep numbered parameters
 * instead, exchanged in one datagram per request.
 *
 * An answer counts only when its length and type are right, it carries the
 * request's sequence number (where the request has one) and names one of the
 * PC's own addresses (KLTCP_IsPCIPAddress); anything else is ignored while
 * the attempt lasts. Each request is broadcast up to 3 times (the parameter
 * exchange 5 times); without a valid answer the result is KLTCP_ERR_TIMEOUT.
 * A failure to send or receive is returned at once. "The device's result" is
 * the signed value the device answers, 0 for success (KLTCP_ERR_NOTFOUND for
 * a missing file or entry).
 *
 * Common failures of every function below: KLTCP_ERR_NULLARG for a missing
 * device name or other required pointer, KLTCP_ERR_ARG for an empty device
 * name, KLTCP_ERR_NOREG for an unknown registration, KLTCP_ERR_TIMEOUT when
 * the device does not answer, a socket error code. */
#ifndef KLTCP20_ADMIN_H
#define KLTCP20_ADMIN_H

#ifndef KLTCP20_H
#error "include kltcp20.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- entries of the device's network files ----------------------------------
 *
 * An entry is named by the file, a section, an optional subsection and a key
 * (for example "\pctcp.eth", "ifcust", "0", "ip-address"). Every text has at
 * most 64 characters, and section, subsection, key and value with a
 * terminator each take at most 256 bytes together (else KLTCP_ERR_TOOLONG);
 * the file name has at most 31 characters (else KLTCP_ERR_TOOLONG). */

/* Operations of a write. A change of several entries starts with FIRST, goes
 * on with FURTHER and ends with LAST, which makes the device keep it; CANCEL
 * (sent with the section " ") makes the device drop the change begun. */
#define KLTCP_ENTRY_FIRST_WRITE 1
#define KLTCP_ENTRY_FURTHER_WRITE 2
#define KLTCP_ENTRY_LAST_WRITE 3
#define KLTCP_ENTRY_CANCEL 4

/* Writes `value` to an entry (`subsection`, `key` and `value` may be NULL:
 * not sent). `option` is passed to the device (0 in every use known);
 * `operation` is one of KLTCP_ENTRY_*. Each call takes the next number of
 * the process-wide write sequence; 3 attempts of 3500 ms.
 * The device's result; KLTCP_ERR_ARG for a missing or empty file or section;
 * KLTCP_ERR_TOOLONG as above. */
KLTCP_API int32_t KLTCP_SetPCTCPIni(uint32_t registration, const char* deviceName, const char* file,
                                    const char* section, const char* subsection, const char* key,
                                    const char* value, uint16_t option, uint16_t operation);

/* Reads an entry (`subsection` may be NULL) into `value` of `valueSize`
 * bytes (the device sends at most 63 characters). Each call takes the next
 * number of the process-wide read sequence; 3 attempts of 1500 ms.
 * The device's result (the value is copied only for 0); KLTCP_ERR_ARG for a
 * missing or empty file, section or key; KLTCP_ERR_NULLARG for a missing
 * `value`; KLTCP_ERR_TOOLONG as above, or when the value with its terminator
 * does not fit `valueSize`. */
KLTCP_API int32_t KLTCP_GetPCTCPIni(uint32_t registration, const char* deviceName, const char* file,
                                    const char* section, const char* subsection, const char* key, char* value,
                                    uint32_t valueSize);

/* ---- small device files, soft boot, long name ------------------------------ */

#define KLTCP_KEY_FILE_WRITE 5  /* write `content` into the file */
#define KLTCP_KEY_FILE_READ 6   /* read the file into `content` */
#define KLTCP_KEY_FILE_DELETE 7 /* delete the file */

/* Longest device path and longest content of a small file access. */
#define KLTCP_KEY_FILE_MAX_PATH 63
#define KLTCP_KEY_FILE_MAX_CONTENT 349

/* Writes, reads or deletes the small device file `devicePath` (sent as given,
 * also when empty). Mode KLTCP_KEY_FILE_WRITE sends the text `content`;
 * KLTCP_KEY_FILE_READ copies the file's text into `content` of `contentSize`
 * bytes; KLTCP_KEY_FILE_DELETE and other modes ignore `content`. 3 attempts
 * of 1500 ms. The device's result (read: the text is copied only for 0);
 * KLTCP_ERR_NULLARG for a missing path, or missing `content` in modes 5 and
 * 6; KLTCP_ERR_ARG for a path above KLTCP_KEY_FILE_MAX_PATH characters or
 * (mode 5) content above KLTCP_KEY_FILE_MAX_CONTENT; KLTCP_ERR_TOOLONG when
 * the text read with its terminator does not fit `contentSize`. */
KLTCP_API int32_t KLTCP_AccessKeyFile(uint32_t registration, const char* deviceName, uint16_t mode,
                                      const char* devicePath, char* content, uint32_t contentSize);

/* Asks the device to restart its software. 3 attempts of 1500 ms. The
 * device's result. */
KLTCP_API int32_t KLTCP_AdminSoftBoot(uint32_t registration, const char* deviceName);

/* Gives the device the long name `longName` (at most 32 characters; sent
 * padded with blanks to 32). 3 attempts of 1500 ms. The device's result;
 * KLTCP_ERR_NULLARG for a missing name; KLTCP_ERR_ARG for a longer one. */
KLTCP_API int32_t KLTCP_AdminSetDeviceName(uint32_t registration, const char* deviceName,
                                           const char* longName);

/* The device's long name into `longName` of at least 33 bytes (32
 * characters as the device sends them, then a zero byte). 3 attempts of
 * 1500 ms. The device's result (the name is copied only for 0). */
KLTCP_API int32_t KLTCP_AdminGetDeviceName(uint32_t registration, const char* deviceName, char* longName);

/* ---- parameters of the interface parameter exchange --------------------------
 *
 * The numbered parameters of devices that use the exchange, shared by the PC
 * side and whatever stands in for a device (the simulator). Global
 * parameters exist once, interface parameters once per interface (at most
 * KLTCP_PARAM_MAX_INTERFACES). A text parameter's limit is its most
 * characters (without the zero byte), a number's its highest value (the
 * lowest is 0); a read-only number is the device's own (any value).
 * Texts go on the wire with their zero byte, numbers as 4 bytes. Known
 * meanings: 257 long name, 260 number of interfaces, 513 interface name
 * ("eth0"), 514 interface type ("LAN", "PCMCIA" or "PPP"), 516 IP address,
 * 517 subnet mask, 519 DHCP on, 523 gateway; the others are the device's.
 *
 * KLTCP_ADMIN_PARAMETERS(X) expands X(identifier, scope, kind, limit) for
 * every parameter, in the order devices answer them. */
#define KLTCP_PARAM_MAX_INTERFACES 5
#define KLTCP_PARAM_GLOBAL 0
#define KLTCP_PARAM_INTERFACE 1
#define KLTCP_PARAM_TEXT 0
#define KLTCP_PARAM_NUMBER 1
#define KLTCP_PARAM_READ_ONLY 2 /* a number the device reports; never written */
#define KLTCP_ADMIN_PARAMETERS(X)                                              \
    X(257, KLTCP_PARAM_GLOBAL, KLTCP_PARAM_TEXT, 32)                           \
    X(258, KLTCP_PARAM_GLOBAL, KLTCP_PARAM_TEXT, 32)                           \
    X(260, KLTCP_PARAM_GLOBAL, KLTCP_PARAM_NUMBER, KLTCP_PARAM_MAX_INTERFACES) \
    X(513, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 8)                         \
    X(514, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 8)                         \
    X(515, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_READ_ONLY, 0xFFFFFFFFu)          \
    X(516, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 15)                        \
    X(517, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 15)                        \
    X(519, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_NUMBER, 1)                       \
    X(520, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 16)                        \
    X(521, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 64)                        \
    X(522, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 15)                        \
    X(523, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 15)                        \
    X(525, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 15)                        \
    X(526, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_NUMBER, 3)                       \
    X(527, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 32)                        \
    X(528, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 6)                         \
    X(529, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_NUMBER, 1)                       \
    X(530, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_NUMBER, 2)                       \
    X(531, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 4)                         \
    X(532, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 4)                         \
    X(533, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 128)                       \
    X(534, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 64)                        \
    X(535, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 64)                        \
    X(536, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 32)                        \
    X(537, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 32)                        \
    X(538, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 64)                        \
    X(539, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_NUMBER, 5)                       \
    X(540, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_NUMBER, 13)                      \
    X(541, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_NUMBER, 7)                       \
    X(542, KLTCP_PARAM_INTERFACE, KLTCP_PARAM_TEXT, 32)

/* ---- the administration record ----------------------------------------------
 *
 * The caller's record of KLTCP_GetAdminData and the functions beside it:
 * packed, the fields in this order without gaps, every text zero-terminated
 * within its field (a text that fills its field is taken whole). The two
 * script pointers have the native width, so the record is 603 bytes on a
 * 32-bit system and 611 bytes on 64-bit Linux (KLTCP_ADMIN_DATA_SIZE). */
#pragma pack(push, 1)
typedef struct KLTCP_ADMIN_DATA {
    uint32_t lan;              /* must not be 0 for the LAN settings */
    char ipAddress[16];        /* dotted */
    char subnetMask[16];       /* dotted */
    char broadcastAddress[16]; /* dotted */
    char gateway[16];          /* dotted, may be empty */
    char dnsServer[16];        /* dotted, may be empty */
    char domain[64];
    uint8_t dhcp; /* 1: DHCP on, 0: off */
    char dhcpClassId[64];
    char dhcpClientId[64];
    char dhcpTimeout[3];
    char ackPushBit[4];
    char routerDiscovery[4];
    char arpTimeout[5];
    char dnsTimeout[4];
    char keepAliveTimeout[6];
    char longName[33];
    uint32_t ppp; /* not 0: the record describes the PPP link (the fields below) */
    char pppLocalAddress[16];
    char pppRemoteAddress[16];
    char pppDnsServer[16];
    char pppDomain[64];
    char pppIdentity[64];
    char pppPassword[64]; /* a secret: the library never logs it */
    char baudRate[7];
    char hardwareFlowControl[4];
    char softwareFlowControl[4];
    char* dialScript;   /* the caller's buffer of KLTCP_SCRIPT_BUFFER_SIZE bytes */
    char* hangUpScript; /* the caller's buffer of KLTCP_SCRIPT_BUFFER_SIZE bytes */
} KLTCP_ADMIN_DATA;
#pragma pack(pop)

#define KLTCP_ADMIN_DATA_SIZE (595 + 2 * sizeof(char*))
#define KLTCP_SCRIPT_BUFFER_SIZE 350

/* The record's LAN settings, or with `ppp` set its PPP link.
 * Older devices: the entries of "\pctcp.eth" (a missing broadcast address
 * gives "255.255.255.255", a missing gateway or DNS server the empty text),
 * DHCP on when the small file "\dhcp.key" can be read, then the long name;
 * with `ppp` set as KLTCP_GetPPPAdminData.
 * Parameter devices: IP address, mask, DHCP flag, gateway (interface 0) and
 * long name; the DHCP time-out is "5", the other fields stay as they are;
 * with `ppp` set the PPP texts and scripts are emptied and both flow controls
 * set to "off".
 * 0; KLTCP_ERR_NULLARG for a missing record (or, with `ppp` set, a missing
 * script pointer); KLTCP_ERR_ARG when `lan` is 0 for the LAN settings;
 * KLTCP_ERR_NOTFOUND when an older device has no IP address entry
 * (KLTCP_ERR_TIMEOUT when that device turns out to use the parameter
 * exchange); KLTCP_ERR_BADREPLY when a parameter device answers a value
 * beyond its limits; KLTCP_ERR_TOOLONG (older devices) or KLTCP_ERR_BUFSIZE
 * (parameter devices) when a value does not fit its field;
 * the first failing request's status or the device's result. */
KLTCP_API int32_t KLTCP_GetAdminData(uint32_t registration, const char* deviceName, KLTCP_ADMIN_DATA* data);

/* Gives the device the record's LAN settings, or with `ppp` set its PPP link
 * (KLTCP_SetPPPAdminData; on a parameter device nothing is changed and 0 is
 * returned). The address and mask are checked first (NetCheckSubnetMask).
 * Older devices: the entries of "\pctcp.eth" are written as one change, the
 * DHCP flag (0 or 1) by deleting or writing "\dhcp.key", then the long name.
 * When an entry is refused the change is cancelled on the device and the
 * failure returned.
 * Parameter devices: the device's parameters are read, then IP address,
 * mask, DHCP flag and gateway of interface 0 (named "eth0", type "LAN") and
 * the long name are set and written; the device's other values stay.
 * 0; KLTCP_ERR_NULLARG, KLTCP_ERR_ARG as KLTCP_GetAdminData; KLTCP_ERR_ARG
 * also for a DHCP flag other than 0 and 1 (an older device's change is then
 * cancelled) or a text beyond a parameter's limit; the failures of
 * NetCheckSubnetMask; the first failing request's status or the device's
 * result. */
KLTCP_API int32_t KLTCP_SetAdminData(uint32_t registration, const char* deviceName,
                                     const KLTCP_ADMIN_DATA* data);

/* The PPP link of an older device: the entries of "\pctcp.ppp" (baud rate,
 * flow controls, DNS server, domain, local and remote address, password,
 * identity), the dial script "\open.scr" and hang-up script "\hangup.scr"
 * (at most 349 characters each) into the record's script buffers, and the
 * long name. 0; KLTCP_ERR_NULLARG for a missing record or script pointer;
 * the first failing request's status or the device's result. */
KLTCP_API int32_t KLTCP_GetPPPAdminData(uint32_t registration, const char* deviceName,
                                        KLTCP_ADMIN_DATA* data);

/* Gives an older device the record's PPP link: baud rate, flow controls,
 * local and remote address, password and identity as one change (the PPP DNS
 * server and domain are not written), both scripts, then the long name.
 * When an entry is refused the change is cancelled on the device. 0;
 * KLTCP_ERR_NULLARG as KLTCP_GetPPPAdminData; KLTCP_ERR_ARG for a script
 * above 349 characters; the first failing request's status or the device's
 * result. */
KLTCP_API int32_t KLTCP_SetPPPAdminData(uint32_t registration, const char* deviceName,
                                        const KLTCP_ADMIN_DATA* data);

/* Which interfaces an older device supports and which one is active:
 * *supported 3 (LAN and PPP) when the device has "\support.ppp", else 1
 * (LAN); *active 2 (PPP) when PPP is supported and "\pctcp.ini" has the
 * entry "ifcust" "0" "vj-compression", else 1 (LAN). 0; KLTCP_ERR_NULLARG
 * for a missing pointer; another failure of a read is returned with the
 * output concerned set to 0. */
KLTCP_API int32_t KLTCP_GetSupportedAndActivInterface(uint32_t registration, const char* deviceName,
                                                      uint16_t* supported, uint16_t* active);

#ifdef __cplusplus
}
#endif

#endif
