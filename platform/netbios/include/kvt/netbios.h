/* The NetBIOS entry point of libkvtplatform: one function taking a network
 * control block, over NetBIOS over TCP/IP as a broadcast node (name service on
 * UDP 137, datagram service on UDP 138, session service on TCP 139).
 *
 * Layout of the control block (NCB). The fields and their order are those of
 * the platform; pointers are native, so the block is 64 bytes on a 32-bit
 * build and 96 bytes on 64-bit Linux (natural alignment):
 *
 *   field          32-bit  64-bit  meaning
 *   ncb_command       0       0    command; bit 0x80 (ASYNCH) = asynchronous
 *   ncb_retcode       1       1    return code, NRC_PENDING (0xFF) while pending
 *   ncb_lsn           2       2    local session number (1..254)
 *   ncb_num           3       3    name number (from add name / add group name)
 *   ncb_buffer        4       8    buffer pointer
 *   ncb_length        8      16    buffer length (16-bit)
 *   ncb_callname     10      18    remote name (16 bytes); chained send: see below
 *   ncb_name         26      34    local name (16 bytes)
 *   ncb_rto          42      50    receive time-out, 500 ms units, 0 = none
 *   ncb_sto          43      51    send time-out, 500 ms units, 0 = none
 *   ncb_post         44      56    post routine called on completion, or NULL
 *   ncb_lana_num     48      64    adapter (LANA) number
 *   ncb_cmd_cplt     49      65    completion code, same value as ncb_retcode
 *   ncb_reserve      50      66    reserved (10 / 18 bytes)
 *   ncb_event        60      88    event (kvt_event_t) set on completion, or NULL
 *
 * Chained send: the second buffer's length is the first two bytes of
 * ncb_callname (host order) and its pointer follows them (bytes 2.. of
 * ncb_callname, native width, unaligned).
 *
 * Synchronous commands return when done; the result is the return value and
 * ncb_retcode. Asynchronous commands (command | ASYNCH) return 0 when accepted
 * (ncb_retcode stays NRC_PENDING until completion, then the post routine runs
 * on a thread of the library and the event is set) or the error at once.
 * The control block and its buffers must stay valid until completion.
 *
 * Receive-any: NCBDGRECV with ncb_num 0xFF takes a datagram to any name of
 * this process (ncb_num tells which); NCBRECVANY (0x16) takes the next
 * message of any session of name ncb_num (0xFF: of every name) and sets
 * ncb_lsn and ncb_num. NCBDGSENDBC / NCBDGRECVBC are broadcast datagrams.
 * NCBCANCEL ends a waiting listen, call, find name, send, receive,
 * receive-any or datagram receive.
 *
 * Adapters: one LANA number per up IPv4 interface with a broadcast address
 * (not loopback), in interface index order; the first address of the
 * interface is the adapter's address. Names and sessions belong to the
 * calling process; a small per-host service (kvt-netbiosd, started on demand
 * beside this library) owns the ports 137, 138 and 139 and serves all
 * processes of the host (see design.md, "NetBIOS entry point").
 *
 * Time-outs (environment, read by the service when it starts; defaults are
 * the broadcast-node values): KVT_NETBIOS_RETRY_MS (250) between broadcast
 * registrations and queries, KVT_NETBIOS_RETRIES (3), KVT_NETBIOS_IDLE_MS
 * (30000: the service ends that long after its last program left). Read by
 * this library: KVT_NETBIOS_KEEPALIVE_S (60: a session that sent nothing for
 * that long sends a keep-alive; 0 sends none).
 * KVT_NETBIOS_SERVICE gives the service program's path; it is started with
 * "--background" and its first process must end at once (the service goes on
 * in a child).
 */
#ifndef KVT_NETBIOS_H
#define KVT_NETBIOS_H

#include <stdint.h>

#include "kvt/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NCBNAMSZ 16
#define MAX_LANA 254

/* Commands */
#define NCBCALL 0x10
#define NCBLISTEN 0x11
#define NCBHANGUP 0x12
#define NCBSEND 0x14
#define NCBRECV 0x15
#define NCBRECVANY 0x16
#define NCBCHAINSEND 0x17
#define NCBDGSEND 0x20
#define NCBDGRECV 0x21
#define NCBDGSENDBC 0x22
#define NCBDGRECVBC 0x23
#define NCBADDNAME 0x30
#define NCBDELNAME 0x31
#define NCBRESET 0x32
#define NCBASTAT 0x33
#define NCBCANCEL 0x35
#define NCBADDGRNAME 0x36
#define NCBENUM 0x37
#define NCBFINDNAME 0x78
#define ASYNCH 0x80

/* Return codes */
#define NRC_GOODRET 0x00  /* success */
#define NRC_BUFLEN 0x01   /* illegal buffer length */
#define NRC_ILLCMD 0x03   /* illegal command */
#define NRC_CMDTMO 0x05   /* command timed out */
#define NRC_INCOMP 0x06   /* message incomplete: call again for the rest */
#define NRC_BADDR 0x07    /* illegal buffer address */
#define NRC_SNUMOUT 0x08  /* session number out of range / not open */
#define NRC_NORES 0x09    /* no resource available */
#define NRC_SCLOSED 0x0A  /* session closed (orderly, by either side) */
#define NRC_CMDCAN 0x0B   /* command cancelled */
#define NRC_DUPNAME 0x0D  /* duplicate name */
#define NRC_NAMTFUL 0x0E  /* name table full */
#define NRC_ACTSES 0x0F   /* name deleted, its sessions stay until hung up */
#define NRC_LOCTFUL 0x11  /* local session table full */
#define NRC_REMTFUL 0x12  /* remote session open rejected (not listening) */
#define NRC_ILLNN 0x13    /* illegal name number */
#define NRC_NOCALL 0x14   /* name not found / no answer */
#define NRC_NOWILD 0x15   /* "*" not allowed here */
#define NRC_INUSE 0x16    /* name in use */
#define NRC_NAMERR 0x17   /* name deleted */
#define NRC_SABORT 0x18   /* session ended abnormally */
#define NRC_NAMCONF 0x19  /* name conflict detected */
#define NRC_TOOMANY 0x22  /* too many commands outstanding */
#define NRC_BRIDGE 0x23   /* invalid adapter (LANA) number */
#define NRC_CANOCCR 0x24  /* command completed while cancel occurring */
#define NRC_CANCEL 0x26   /* command not valid to cancel */
#define NRC_SYSTEM 0x40   /* system error (the service cannot be reached) */
#define NRC_PENDING 0xFF  /* asynchronous command not yet finished */

typedef struct _NCB {
    uint8_t ncb_command;
    uint8_t ncb_retcode;
    uint8_t ncb_lsn;
    uint8_t ncb_num;
    uint8_t* ncb_buffer;
    uint16_t ncb_length;
    uint8_t ncb_callname[NCBNAMSZ];
    uint8_t ncb_name[NCBNAMSZ];
    uint8_t ncb_rto;
    uint8_t ncb_sto;
    void (*ncb_post)(struct _NCB*);
    uint8_t ncb_lana_num;
    uint8_t ncb_cmd_cplt;
    uint8_t ncb_reserve[sizeof(void*) == 8 ? 18 : 10];
    kvt_event_t ncb_event;
} NCB;

/* NCBENUM fills this (buffer of at least 1 byte; up to `length` numbers). */
typedef struct _LANA_ENUM {
    uint8_t length;
    uint8_t lana[MAX_LANA + 1];
} LANA_ENUM;

/* NCBASTAT: the status record, followed by name_count NAME_BUFFER records.
 * Local status (call name "*"): this process's names on the adapter; remote
 * status (any other call name): the names of the node that owns that name.
 * max_dgram_size is 512 (user data of one datagram), max_sess_pkt_size 1460
 * (session data of one Ethernet TCP segment; larger messages are segmented). */
#pragma pack(push, 1)
typedef struct _ADAPTER_STATUS {
    uint8_t adapter_address[6];
    uint8_t rev_major;
    uint8_t reserved0;
    uint8_t adapter_type;
    uint8_t rev_minor;
    uint16_t duration;
    uint16_t frmr_recv;
    uint16_t frmr_xmit;
    uint16_t iframe_recv_err;
    uint16_t xmit_aborts;
    uint32_t xmit_success;
    uint32_t recv_success;
    uint16_t iframe_xmit_err;
    uint16_t recv_buff_unavail;
    uint16_t t1_timeouts;
    uint16_t ti_timeouts;
    uint32_t reserved1;
    uint16_t free_ncbs;
    uint16_t max_cfg_ncbs;
    uint16_t max_ncbs;
    uint16_t xmit_buf_unavail;
    uint16_t max_dgram_size;
    uint16_t pending_sess;
    uint16_t max_cfg_sess;
    uint16_t max_sess;
    uint16_t max_sess_pkt_size;
    uint16_t name_count;
} ADAPTER_STATUS;

#define NAME_FLAGS_MASK 0x87
#define GROUP_NAME 0x80
#define UNIQUE_NAME 0x00
#define REGISTERING 0x00
#define REGISTERED 0x04
#define DEREGISTERED 0x05
#define DUPLICATE 0x06

typedef struct _NAME_BUFFER {
    uint8_t name[NCBNAMSZ];
    uint8_t name_num;
    uint8_t name_flags;
} NAME_BUFFER;

/* NCBFINDNAME: the header, then node_count records. unique_group is 0 for a
 * unique name, 1 for a group name. In each record destination_addr is the
 * adapter's hardware address and source_addr holds the owner's IPv4 address
 * in its last four bytes (network order), the first two being 0. */
typedef struct _FIND_NAME_HEADER {
    uint16_t node_count;
    uint8_t reserved;
    uint8_t unique_group;
} FIND_NAME_HEADER;

typedef struct _FIND_NAME_BUFFER {
    uint8_t length;
    uint8_t access_control;
    uint8_t frame_control;
    uint8_t destination_addr[6];
    uint8_t source_addr[6];
    uint8_t routing_info[18];
} FIND_NAME_BUFFER;
#pragma pack(pop)

/* Runs one command. Returns the return code (synchronous), or for an
 * asynchronous command 0 when accepted / the error code when refused.
 * NRC_BADDR when `ncb` is NULL. */
KVT_PLATFORM_API uint8_t Netbios(NCB* ncb);

#ifdef __cplusplus
}
#endif

#endif
