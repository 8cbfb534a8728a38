/* Adapter list and network parameters in the platform's classic layouts
 * (libkvtplatform). The records are those of the platform's IP helper, with
 * native pointers (8 bytes on 64-bit Linux) where the platform has 32-bit ones.
 *
 * Both functions fill one caller-owned buffer: the records and the chain
 * entries they point to all lie inside it, so the caller frees just the
 * buffer. Ask for the size first with a size of 0 (ERROR_BUFFER_OVERFLOW and
 * the needed size), then call again with a buffer that large. The buffer must
 * be aligned for pointers (any malloc/new block is).
 *
 * Texts of addresses are dotted decimal IPv4, at most 15 characters and a
 * terminator (IP_ADDRESS_STRING).
 */
#ifndef KVT_IPHLPAPI_H
#define KVT_IPHLPAPI_H

#include <stdint.h>

#include "kvt/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0u
#endif
#ifndef ERROR_NOT_ENOUGH_MEMORY
#define ERROR_NOT_ENOUGH_MEMORY 8u
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87u
#endif
#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111u
#endif
#ifndef ERROR_NO_DATA
#define ERROR_NO_DATA 232u
#endif

#define MAX_HOSTNAME_LEN 128
#define MAX_DOMAIN_NAME_LEN 128
#define MAX_SCOPE_ID_LEN 256
#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8

/* Adapter types (IP_ADAPTER_INFO.Type) */
#define MIB_IF_TYPE_OTHER 1u
#define MIB_IF_TYPE_ETHERNET 6u
#define MIB_IF_TYPE_LOOPBACK 24u

/* Node type of FIXED_INFO: this system resolves NetBIOS names by broadcast. */
#define BROADCAST_NODETYPE 1u

typedef struct {
    char String[16];
} IP_ADDRESS_STRING, IP_MASK_STRING;

/* One address with its mask; Next chains further entries (NULL ends). */
typedef struct _IP_ADDR_STRING {
    struct _IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress;
    IP_MASK_STRING IpMask;
    uint32_t Context;
} IP_ADDR_STRING;

/* One network interface. IpAddressList holds its IPv4 addresses in the
 * kernel's order ("0.0.0.0" when it has none or is down); GatewayList the
 * gateways of its default routes ("0.0.0.0" when none); DhcpEnabled is 0 (the
 * system does not tell). AdapterName and Description are the interface name;
 * Address is the hardware address. The loopback interface is listed too. */
typedef struct _IP_ADAPTER_INFO {
    struct _IP_ADAPTER_INFO* Next;
    uint32_t ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    uint32_t AddressLength;
    uint8_t Address[MAX_ADAPTER_ADDRESS_LENGTH];
    uint32_t Index;
    uint32_t Type;
    uint32_t DhcpEnabled;
    IP_ADDR_STRING* CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    int32_t HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    int64_t LeaseObtained;
    int64_t LeaseExpires;
} IP_ADAPTER_INFO;

/* Host name (up to the first '.'), domain (resolver's "domain" or first
 * "search" entry, else the rest of the host name) and the IPv4 name servers of
 * /etc/resolv.conf in their order (an empty first entry when there are none). */
typedef struct {
    char HostName[MAX_HOSTNAME_LEN + 4];
    char DomainName[MAX_DOMAIN_NAME_LEN + 4];
    IP_ADDR_STRING* CurrentDnsServer;
    IP_ADDR_STRING DnsServerList;
    uint32_t NodeType;
    char ScopeId[MAX_SCOPE_ID_LEN + 4];
    uint32_t EnableRouting;
    uint32_t EnableProxy;
    uint32_t EnableDns;
} FIXED_INFO;

/* Fills `info` (a buffer of `*size` bytes) with the network parameters.
 * ERROR_SUCCESS; ERROR_BUFFER_OVERFLOW with the needed size in `*size` when
 * `info` is NULL or `*size` too small; ERROR_INVALID_PARAMETER when `size` is
 * NULL or the buffer misaligned. */
KVT_PLATFORM_API uint32_t GetNetworkParams(FIXED_INFO* info, uint32_t* size);

/* Fills `info` (a buffer of `*size` bytes) with one record per interface,
 * chained by Next in interface index order. ERROR_SUCCESS;
 * ERROR_BUFFER_OVERFLOW with the needed size in `*size`; ERROR_NO_DATA when
 * the machine has no interface; ERROR_INVALID_PARAMETER when `size` is NULL or
 * the buffer misaligned. */
KVT_PLATFORM_API uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* info, uint32_t* size);

#ifdef __cplusplus
}
#endif

#endif
