/* Netvan20: the exports that exist only in the NetBIOS transport. They run
 * their NetBIOS form whatever the protocol selector holds. Results: 0, a
 * NetBIOS return code (1..255, passed through), or a negative code. */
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
 * when 'A' to 'Z' are all taken. ETHER_ERR_NULLARG for a missing name,
 * ETHER_ERR_NOADAPTER when the current adapter is not valid. */
NETVAN20_API int32_t Ether_Init(const char* localName);
/* Deletes the name registered on the current adapter (the argument is not
 * read); 15 when the deletion is still pending after 1000 ms. */
NETVAN20_API int32_t Ether_DeleteName(const char* localName);
/* A NetBIOS find-name into the caller's buffer (FIND_NAME_HEADER and
 * FIND_NAME_BUFFER records of the platform); its return code. */
NETVAN20_API int32_t Ether_FindName(const char* name, void* buffer, uint32_t length);

/* ---- session requests ------------------------------------------------------------ */

/* count bytes from the device's arbiter memory (the low byte of each word). */
NETVAN20_API int32_t Ether_ReadArbiterBlock(int32_t session, uint32_t address, uint8_t* buffer, uint32_t count);
/* count trigger configuration words; count 0 gives 0 at once. */
NETVAN20_API int32_t Ether_GetTriggerConfig(int32_t session, uint16_t* words, uint16_t count);
/* The firmware status words: set sends both, get the one the selector names. */
NETVAN20_API int32_t Ether_SetFirmwareStatus(int32_t session, uint16_t word1, uint16_t word2);
NETVAN20_API int32_t Ether_GetFirmwareStatus(int32_t session, uint16_t selector, uint16_t* statusOut);

/* ---- program flash (word addresses; only their low 16 bits are sent) -------------- */

/* count words, in requests of at most 730 words. */
NETVAN20_API int32_t Ether_FlashRead(int32_t session, uint32_t address, uint16_t* buffer, uint32_t count);
/* count words, 730 per request, each acknowledged; -2311 for an acknowledge
 * other than 0 or a missing one. */
NETVAN20_API int32_t Ether_WriteFlash(int32_t session, uint32_t address, const uint16_t* buffer, uint32_t count);
/* Ether_WriteFlash of buffer + offsetWords. */
NETVAN20_API int32_t Ether_FlashWrite(int32_t session, uint32_t address, const uint16_t* buffer,
                                      uint32_t offsetWords, uint32_t count);
/* 0 when the device acknowledges the erase; ETHER_ERR_FLASH (-430) otherwise. */
NETVAN20_API int32_t Ether_SectorErase(int32_t session, uint32_t sectorAddress);
/* 0 when the device reports a flash; 1 in every other case. */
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

NETVAN20_API int32_t Ether_GetDeviceData(int32_t session, ETHER_DEVICE_DATA* deviceDataOut);
/* Writes the record back into the first flash sector (the firmware version
 * word keeps the flash's value) and renames the device. */
NETVAN20_API int32_t Ether_SetDeviceData(int32_t session, const ETHER_DEVICE_DATA* deviceData);
/* Erases the sectors at 0, 0x2000, 0x3000, 0x4000 and 0x8000 and writes each
 * record of the KLB file; -70 / -71 for a file that cannot be opened / read. */
NETVAN20_API int32_t Ether_UpdateDevice(int32_t session, const char* fileName);

#ifdef __cplusplus
}
#endif

#endif
