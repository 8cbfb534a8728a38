/* Netvan20: device calls on an open session (memory, values, blocks, FIFO,
 * cluster, rack log-in, long names, reboot and reset, trigger and broadcast
 * configuration, sends and command answers).
 *
 * TCP/IP mode (protocol selector 1): each call forwards its arguments to the
 * device link function named with it and returns its result unchanged; see
 * kltcp20.h for the details, limits and codes. NetBIOS mode: the request named
 * with it ("NetBIOS 3": request code 3) on the session's low 8 bits, with the
 * address's low and high 16 bits as parameters; transfers go in requests of
 * at most 730 words (cut also where the buffer would cross a 64 KiB boundary),
 * a reply receive that times out is tried 3 times, and the result is the
 * NetBIOS code of the failed primitive (1..255) or the rule given with the
 * call. Every buffer is the caller's. Included by netvan20.h. */
#ifndef NETVAN20_DEVICE_H
#define NETVAN20_DEVICE_H

#include <stdint.h>

#include <kltcp20.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- memory and values ------------------------------------------------------ */

/* KLTCP_ReadValue / KLTCP_WriteValue (NetBIOS 1 / 2): one 16-bit word at
 * `address`. */
NETVAN20_API int32_t Ether_ReadValue(int32_t session, uint32_t address, uint16_t* value);
NETVAN20_API int32_t Ether_WriteValue(int32_t session, uint32_t address, uint16_t value);

/* KLTCP_ReadBlock (NetBIOS 3): `words` 16-bit words from `address` into
 * `buffer`. */
NETVAN20_API int32_t Ether_ReadBlock(int32_t session, uint32_t address, uint16_t* buffer, uint32_t words);
/* KLTCP_WriteBlock with write mode 1 (memory). NetBIOS 4. */
NETVAN20_API int32_t Ether_WriteBlock(int32_t session, uint32_t address, const uint16_t* data, uint32_t words);
/* KLTCP_WriteBlock with write mode 3 and `count` 32-bit values as 2 x count
 * words; ETHER_ERR_RANGE when 2 x count does not fit 32 bits. NetBIOS 4. */
NETVAN20_API int32_t Ether_WriteDWordBlock(int32_t session, uint32_t address, const uint32_t* data, uint32_t count);
/* KLTCP_WriteBlock with write mode 2 (global flash). NetBIOS 0x17, each
 * request acknowledged: 1 gives ETHER_ERR_VERIFY (-2311), 2 or 3
 * ETHER_ERR_FLASH (-430), a missing answer ETHER_ERR_ARG (-4). */
NETVAN20_API int32_t Ether_WriteGlobalFlash(int32_t session, uint32_t address, const uint16_t* data, uint32_t words);
/* KLTCP_ReadDWordBlock: `count` 32-bit values. NetBIOS 0x22 (one value) or
 * 0x24 (at most 364 per request); a device status other than 0 gives -10100. */
NETVAN20_API int32_t Ether_ReadDWordBlock(int32_t session, uint32_t address, uint32_t* buffer, uint32_t count);
/* KLTCP_WriteArbiterBlock: `length` bytes. NetBIOS 0x10 (at most 1460 per
 * request). */
NETVAN20_API int32_t Ether_WriteArbiterBlock(int32_t session, uint32_t address, const void* data, uint32_t length);
/* KLTCP_GetFifoHeader: first part 36 bytes, second part 30 bytes. NetBIOS
 * 0x11: the device's status word is the result. */
NETVAN20_API int32_t Ether_GetFifoHeader(int32_t session, uint32_t address, void* firstPart, void* secondPart,
                                         uint16_t selector);
/* KLTCP_GetHDCluster: *count clusters of the chain starting at *cluster into
 * `buffer`, which must hold KLTCP_HD_CLUSTER_MAX_BYTES for each; on success
 * *cluster is the next cluster (0xFFFF: the chain ended) and *count the bytes
 * written.
 * NetBIOS 0x1A, packets of at most 1468 bytes; a packet whose length exceeds
 * the bytes that came with it is refused. */
NETVAN20_API int32_t Ether_GetHDCluster(int32_t session, uint32_t* cluster, uint32_t* count, void* buffer);
/* KLTCP_RackLogIn. NetBIOS 0x1C: the negated answer word. */
NETVAN20_API int32_t Ether_RackLogIn(int32_t session, const char* rackName);

/* ---- PAI command -------------------------------------------------------------
 * The caller's record, naturally aligned (pointers of the native width). */
typedef struct ETHER_PAI_COMMAND {
    uint16_t reserved;        /* not read */
    uint16_t wCommand;        /* the PAI command code */
    uint16_t* hpwInpData;     /* the input words */
    uint32_t dwInpDataLength; /* number of input words */
    uint32_t dwInpGRAMAddr;   /* device address of the input */
    uint16_t* hpwOutData;     /* the caller's buffer for the output words */
    uint32_t dwOutDataLength; /* in: capacity in words; out: words delivered */
    uint32_t dwOutGRAMAddr;   /* device address of the output */
    uint32_t dwQuitTimeout;   /* time allowed in ms */
} ETHER_PAI_COMMAND;

/* Writes the input words with Ether_WriteBlock (a failure is returned), then
 * KLTCP_ExecPAICommand; dwOutDataLength is set to the words delivered.
 * NetBIOS 0x27: the packed record is sent, the answer waited for up to
 * dwQuitTimeout + 1500 ms and the output words read with Ether_ReadBlock
 * (more than dwOutDataLength are cut, with -5). ETHER_ERR_NULLARG for a
 * missing record. */
NETVAN20_API int32_t Ether_ExecPAICommand(int32_t session, ETHER_PAI_COMMAND* command);

/* ---- long names, reboot and reset --------------------------------------------- */

/* KLTCP_ChangeNodyraName (at most 32 characters). NetBIOS 8. */
NETVAN20_API int32_t Ether_ChangeNodyraName(int32_t session, const char* longName);
/* KLTCP_GetuNodyraName: the long name into a buffer of at least 33 bytes.
 * NetBIOS: the 16 words at word 0x2000 of the flash, NUL at byte 32. */
NETVAN20_API int32_t Ether_GetuNodyraName(int32_t session, char* longName);
/* Mode 1: KLTCP_GetuNodyraName in both transports; another mode reads the
 * long name from the device's flash (NetBIOS flash read). */
NETVAN20_API int32_t Ether_GetDeviceName(int32_t session, int32_t mode, char* longName);
/* KLTCP_SetReboot. NetBIOS 0x14: 0 when the device acknowledges with the
 * reboot marker, else (also on a time-out) ETHER_ERR_ARG. */
NETVAN20_API int32_t Ether_SetReboot(int32_t session);
/* KLTCP_ResetDevice; ETHER_ERR_ARG in NetBIOS mode. */
NETVAN20_API int32_t Ether_ResetDevice(int32_t session, uint16_t value, uint32_t extraWaitMs);

/* ---- configuration, sends and answers ------------------------------------------ */

/* KLTCP_SetDataObjectBroadcastCfg: the ten 32-bit values. NetBIOS: as
 * Ether_SetTriggerConfig. */
NETVAN20_API int32_t Ether_SetDataObjectBroadcastCfg(int32_t session, const uint32_t* values);
/* KLTCP_SetTriggerConfig: `count` words. NetBIOS 0x0F; count 0 sends
 * nothing and gives 0. */
NETVAN20_API int32_t Ether_SetTriggerConfig(int32_t session, const uint16_t* words, uint16_t count);
/* NetSend: `length` bytes as they are. NetBIOS: plain session sends of at
 * most 1468 bytes each. */
NETVAN20_API int32_t Ether_Send(int32_t session, const void* data, uint32_t length);
/* NetReceiveExact of the 2-byte command answer, waited for with the transfer
 * time-out of the global profile (45000 ms unless the profile says other).
 * NetBIOS: one receive of 2 bytes (tried 3 times while it times out). */
NETVAN20_API int32_t Ether_ReceiveCmdAnswer(int32_t session, uint16_t* answer);

#ifdef __cplusplus
}
#endif

#endif
