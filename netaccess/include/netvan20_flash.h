/* Netvan20: the device's program flash over NetBIOS (detect, erase, read,
 * write), the device data kept across a NetBIOS firmware update, the NetBIOS
 * flash programming of a KLB file, and the firmware status words.
 *
 * Transport: these exports exist only as NetBIOS requests on a session
 * (request codes 9 read, 0x0A write, 0x0B erase, 0x0C detect, 0x15 and 0x16
 * firmware status); they use the NetBIOS transport whatever the protocol
 * selector holds. Addresses count 16-bit words; only their low 16 bits are
 * sent. Reads and writes go in requests of at most 730 words; a receive that
 * times out is tried 3 times. The session is passed as its low 8 bits (the
 * NetBIOS local session number). Results: 0, a NetBIOS return code (1..255,
 * e.g. 5 timed out, 24 session ended abnormally, 35 invalid adapter), or the
 * codes named below. Every buffer is the caller's. Included by netvan20.h. */
#ifndef NETVAN20_FLASH_H
#define NETVAN20_FLASH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Word addresses of the device's own data in its flash. */
#define ETHER_FLASH_VERSION_WORD 0x01F0u  /* firmware version of the installed firmware */
#define ETHER_FLASH_DEVICE_WORD 0x01F1u   /* one device data word */
#define ETHER_FLASH_DEVICE_BLOCK1 0x0200u /* 9 words of device data */
#define ETHER_FLASH_DEVICE_BLOCK2 0x0300u /* 24 words of device data */
#define ETHER_FLASH_LONG_NAME 0x2000u     /* the long name: 16 words (32 bytes of text) */
#define ETHER_FLASH_SECTOR_WORDS 8192u    /* the first flash sector, rewritten by Ether_SetDeviceData */

/* The device data record: what a NetBIOS firmware update keeps. Packed, the
 * fields in this order without gaps (103 bytes). */
#pragma pack(push, 1)
typedef struct ETHER_DEVICE_DATA {
    uint16_t firmwareVersion; /* word 0x01F0 */
    uint16_t deviceWord;      /* word 0x01F1 */
    uint16_t block1[9];       /* words 0x0200.. */
    uint16_t block2[24];      /* words 0x0300.. */
    char longName[32];        /* the device's long name */
    char terminator;          /* NUL */
} ETHER_DEVICE_DATA;
#pragma pack(pop)

/* ---- flash requests ---------------------------------------------------------- */

/* Reads `count` words at `address` into `buffer` (request 9). Count 0 gives
 * 0. The first failing request ends the read and is returned. */
NETVAN20_API int32_t Ether_FlashRead(int32_t session, uint32_t address, uint16_t* buffer, uint32_t count);
/* Writes `count` words of `buffer` at `address` (request 0x0A); each request
 * waits for the device's acknowledge. Count 0 gives 0. ETHER_ERR_VERIFY
 * (-2311) when an acknowledge is not 0 or missing; else the NetBIOS code of
 * the last step. */
NETVAN20_API int32_t Ether_WriteFlash(int32_t session, uint32_t address, const uint16_t* buffer, uint32_t count);
/* Ether_WriteFlash of `count` words starting `offsetWords` words into `buffer`. */
NETVAN20_API int32_t Ether_FlashWrite(int32_t session, uint32_t address, const uint16_t* buffer,
                                      uint32_t offsetWords, uint32_t count);
/* Erases the sector at word address `sectorAddress` (request 0x0B). 0 when the
 * device acknowledges with 0; every other outcome (send failure, time-outs,
 * another acknowledge, no NetBIOS adapter) gives ETHER_ERR_FLASH (-430). */
NETVAN20_API int32_t Ether_SectorErase(int32_t session, uint32_t sectorAddress);
/* Asks whether the device has a flash (request 0x0C). 0 when it answers 1;
 * 1 in every other case, also on a broken session (never a NetBIOS code). */
NETVAN20_API int32_t Ether_FlashDetekt(int32_t session);

/* ---- device data and the NetBIOS update ------------------------------------------ */

/* Reads the device data record: Ether_FlashRead of the words at 0x01F0,
 * 0x01F1, 0x0200 (9) and 0x0300 (24), then Ether_GetuNodyraName into longName
 * (terminator set to NUL). The first failure is returned. ETHER_ERR_NULLARG
 * for a missing record. */
NETVAN20_API int32_t Ether_GetDeviceData(int32_t session, ETHER_DEVICE_DATA* deviceDataOut);
/* Restores a device data record after an update: asks the device whether it
 * takes the change (Ether_IsFirmwareUpdateValid with all fields 0 but the
 * seventh, 4; a non-zero answer is returned), sets the long name
 * (Ether_ChangeNodyraName), reads the first flash sector (8192 words at 0),
 * erases it, puts the record's words at 0x01F1, 0x0200 and 0x0300 into it (the
 * version word keeps the new firmware's value) and writes it back. The first
 * failure is returned; after the erase a failure leaves the sector as far as
 * it was written. ETHER_ERR_NULLARG for a missing record. */
NETVAN20_API int32_t Ether_SetDeviceData(int32_t session, const ETHER_DEVICE_DATA* deviceData);
/* Programs a KLB file into the device's flash: checks the file (-70 when it
 * cannot be opened, -71 for a bad header), erases the sectors at 0, 0x2000,
 * 0x3000, 0x4000 and 0x8000 (the first failure, -430, is returned), then
 * writes each record with Ether_WriteFlash at its word address (low 16 bits).
 * A body of fewer than 4 words writes nothing and gives 0. A record cut short
 * gives -71. A failure leaves the flash partly written: the device data is not
 * restored by this call (Ether_FirmwareUpdate does the whole sequence).
 * ETHER_ERR_NULLARG for a missing name. */
NETVAN20_API int32_t Ether_UpdateDevice(int32_t session, const char* fileName);

/* ---- firmware status words ----------------------------------------------------------- */

/* Sends the two status words (request 0x15); no answer is read. The NetBIOS
 * code of the send. */
NETVAN20_API int32_t Ether_SetFirmwareStatus(int32_t session, uint16_t word1, uint16_t word2);
/* Asks for the status word of `selector` (request 0x16) into *statusOut. The
 * NetBIOS code. */
NETVAN20_API int32_t Ether_GetFirmwareStatus(int32_t session, uint16_t selector, uint16_t* statusOut);

#ifdef __cplusplus
}
#endif

#endif
