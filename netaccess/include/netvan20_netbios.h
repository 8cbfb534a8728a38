/* Netvan20: the exports that exist only in the NetBIOS transport. They run
 * their NetBIOS form whatever the protocol selector holds. Results: 0, a
 * NetBIOS return code (1..255, passed through: 5 timed out, 6 message
 * incomplete, 13 duplicate name, 24 session ended abnormally, 35 invalid
 * adapter), or a negative code.
 *
 * Session requests go on the session's low 8 bits (the NetBIOS local session
 * number) as frames of 16-bit words: request code, two parameters (usually the
 * low and high 16 bits of a word address) and a count, then the data; a reply
 * receive that times out is tried 3 times. Every buffer is the caller's and
 * must hold what the call names. On a machine without a valid NetBIOS adapter
 * every call reports 35 (Ether_Init: ETHER_ERR_NOADAPTER). Included by
 * netvan20.h. */
#ifndef NETVAN20_NETBIOS_H
#define NETVAN20_NETBIOS_H

#include <stdint.h>

#include <kltcp20.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- local name ------------------------------------------------------------------ */

/* Registers localName (its first 16 bytes) on the current adapter with the
 * letter 'A' in byte 15, taking the next letter while the name is taken; 13
 * when 'A' to 'Z' are all taken. On 0 the registered name is the local name
 * of every later NetBIOS call. ETHER_ERR_NULLARG for a missing name,
 * ETHER_ERR_NOADAPTER when the current adapter is not valid; else the add-name's
 * return code. */
NETVAN20_API int32_t Ether_Init(const char* localName);
/* Deletes the name registered on the current adapter (the argument is not
 * read); its return code, 15 when the deletion is still pending after
 * 1000 ms. Calls from several threads wait for each other (one process-wide
 * control block). */
NETVAN20_API int32_t Ether_DeleteName(const char* localName);
/* A NetBIOS find-name of `name` on the current adapter into the caller's
 * buffer of `length` bytes (FIND_NAME_HEADER and FIND_NAME_BUFFER records of
 * the platform, kvt/netbios.h); its return code. ETHER_ERR_NULLARG for a
 * missing name. */
NETVAN20_API int32_t Ether_FindName(const char* name, void* buffer, uint32_t length);

/* ---- session requests ------------------------------------------------------------ */

/* Request 0x1B: count bytes of the device's arbiter memory at `address` into
 * `buffer` (the device answers one word per byte; its low byte is the data).
 * Requests of at most 730 bytes, also cut where `buffer` would cross a 64 KiB
 * boundary; the first failing request ends the read. */
NETVAN20_API int32_t Ether_ReadArbiterBlock(int32_t session, uint32_t address, uint8_t* buffer, uint32_t count);
/* Request 0x0E: the device's `count` trigger configuration words into
 * `words`, in one receive; count 0 gives 0 at once. */
NETVAN20_API int32_t Ether_GetTriggerConfig(int32_t session, uint16_t* words, uint16_t count);
/* The firmware status words. Set (request 0x15) sends both as parameters and
 * reads no answer: the send's return code. Get (request 0x16, the selector as
 * the count) puts the 16-bit answer into *statusOut: the return code. */
NETVAN20_API int32_t Ether_SetFirmwareStatus(int32_t session, uint16_t word1, uint16_t word2);
NETVAN20_API int32_t Ether_GetFirmwareStatus(int32_t session, uint16_t selector, uint16_t* statusOut);

/* ---- program flash (word addresses; only their low 16 bits are sent) -------------- */

/* Request 9: count words of the flash at `address` into `buffer`, in requests
 * of at most 730 words. Count 0 gives 0. The first failing request ends the
 * read and is returned. */
NETVAN20_API int32_t Ether_FlashRead(int32_t session, uint32_t address, uint16_t* buffer, uint32_t count);
/* Request 0x0A: count words of `buffer` at `address`, 730 per request, each
 * acknowledged by the device before the next goes. ETHER_ERR_VERIFY (-2311)
 * for an acknowledge other than 0 or a missing one; the return code of a
 * failed send or of a broken session. Count 0 gives 0. */
NETVAN20_API int32_t Ether_WriteFlash(int32_t session, uint32_t address, const uint16_t* buffer, uint32_t count);
/* Ether_WriteFlash of buffer + offsetWords. */
NETVAN20_API int32_t Ether_FlashWrite(int32_t session, uint32_t address, const uint16_t* buffer,
                                      uint32_t offsetWords, uint32_t count);
/* Request 0x0B: erases the sector at word address `sectorAddress`. 0 when the
 * device acknowledges the erase; ETHER_ERR_FLASH (-430) otherwise (send
 * failure, three time-outs, another acknowledge). */
NETVAN20_API int32_t Ether_SectorErase(int32_t session, uint32_t sectorAddress);
/* Request 0x0C: 0 when the device reports a flash; 1 in every other case,
 * also on a broken session. */
NETVAN20_API int32_t Ether_FlashDetekt(int32_t session);

/* ---- device data and the flash update ---------------------------------------------- */

#pragma pack(push, 1)
/* The device's own data in its flash, kept across a firmware update. */
typedef struct ETHER_DEVICE_DATA {
    uint16_t firmwareVersion; /* word 496 */
    uint16_t deviceWord;      /* word 497 */
    uint16_t settings[9];     /* words 512..520 */
    uint16_t network[24];     /* words 768..791 */
    char longName[33];        /* 32 bytes and a NUL */
} ETHER_DEVICE_DATA;
#pragma pack(pop)

/* Reads the record: Ether_FlashRead of the words 496, 497, 512 (9) and 768
 * (24), then Ether_GetuNodyraName into longName. The first failure is
 * returned. ETHER_ERR_NULLARG for a missing record. */
NETVAN20_API int32_t Ether_GetDeviceData(int32_t session, ETHER_DEVICE_DATA* deviceDataOut);
/* Writes the record back after an update: asks the device whether it takes
 * the change (Ether_IsFirmwareUpdateValid with all fields 0 but the seventh,
 * 4; a non-zero answer is returned), sets the long name
 * (Ether_ChangeNodyraName), reads the first flash sector (8192 words at 0),
 * erases it, puts the record's words 497, 512.. and 768.. into it (the
 * firmware version word keeps the flash's value) and writes it back. The
 * first failure is returned; after the erase a failure leaves the sector as
 * far as it was written. ETHER_ERR_NULLARG for a missing record. */
NETVAN20_API int32_t Ether_SetDeviceData(int32_t session, const ETHER_DEVICE_DATA* deviceData);
/* Programs a KLB file into the flash: erases the sectors at 0, 0x2000,
 * 0x3000, 0x4000 and 0x8000 (the first failure, -430, is returned) and writes
 * each record with Ether_WriteFlash at its word address (low 16 bits); a body
 * of fewer than 4 words writes nothing. -70 / -71 for a file that cannot be
 * opened / read (or a record cut short). The device's own data is not kept by
 * this call: Ether_FirmwareUpdate saves and restores it around it. A failure
 * leaves the flash partly written. ETHER_ERR_NULLARG for a missing name. */
NETVAN20_API int32_t Ether_UpdateDevice(int32_t session, const char* fileName);

#ifdef __cplusplus
}
#endif

#endif
