/* Netvan20: firmware files and updates, the device reboot, and the devices on
 * the instrument's I2C bus.
 *
 * KLB files (program images, layout in the fix tool's and this library's
 * shared reader): KLTCP_ERR_FILEOPEN (-70) when a file cannot be opened or
 * sized; KLTCP_ERR_FILEREAD (-71) when its header is not a KLB header (or of a
 * version above 5), a record is cut short (its control word announces more
 * data than the file holds), or a record lies beyond a buffer. Nothing is read
 * or written outside the buffers.
 *
 * TCP/IP mode (protocol selector 1) forwards to the device link where named;
 * NetBIOS mode runs the NetBIOS form named with each call (the flash requests
 * of netvan20_netbios.h, NetBIOS request codes). Every buffer is the caller's;
 * files are read, never written. Included by netvan20.h. */
#ifndef NETVAN20_FIRMWARE_H
#define NETVAN20_FIRMWARE_H

#include <stdint.h>

#include <kltcp20.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Library codes of this group. */
#define ETHER_ERR_VERIFY (-2311)        /* flash contents differ; or the device asks for the program command again */
#define ETHER_ERR_NOTCOMPARABLE (-3282) /* no installed version over NetBIOS */
#define ETHER_ERR_VERSION (-3283)       /* the device's installed version differs from the file's */

/* Word addresses of the firmware image. */
#define ETHER_VERSION_RECORD_ADDRESS 0x01E8u /* its data word 8 is the firmware version */
#define ETHER_STAGING_ADDRESS 0x00410000u    /* the device's staging memory */
#define ETHER_STAGING_BYTES 0x20000u         /* the staging buffer: 128 KiB */
#define ETHER_RESTARTED_RUN_STATE 0x5A5Au    /* run state of a device that has restarted */

/* ---- files and versions ------------------------------------------------------ */

/* The 16-bit version of a program file into *versionOut (set to 0 first).
 * ETHER_ERR_RANGE (-6) for a missing name or pointer. TCP/IP:
 * KLTCP_GetFileVersion(fileKind, ...), the low 16 bits of its version. NetBIOS:
 * the KLB file's data word 8 of the record at ETHER_VERSION_RECORD_ADDRESS;
 * -70, -71 (also when no such record carries 9 words). */
NETVAN20_API int32_t Ether_GetFileVersion(int32_t fileKind, const char* fileName, uint16_t* versionOut);
/* TCP/IP only: KLTCP_GetKLFileVersion. NetBIOS: ETHER_ERR_NOTCOMPARABLE. */
NETVAN20_API int32_t Ether_GetKLFileVersion(int32_t session, int32_t fileKind, uint16_t* versionOut);

/* ---- updates --------------------------------------------------------------------- */

/* KLTCP_IsFirmwareUpdateValid: the eight 32-bit fields of `identification`
 * (their low 16 bits are sent); the device's answer. NetBIOS: request 0x28;
 * the answer word (signed), or 0 when none came within 5000 ms. */
NETVAN20_API int32_t Ether_IsFirmwareUpdateValid(int32_t session, const int32_t* identification);
/* TCP/IP: KLTCP_FirmwareUpdate(session, fileKind, fileName). NetBIOS:
 * Ether_GetDeviceData, Ether_UpdateDevice, Ether_SetDeviceData and
 * Ether_Verify, in this order; the first failure is returned (a failure after
 * the first erase leaves the flash partly written). */
NETVAN20_API int32_t Ether_FirmwareUpdate(int32_t session, int32_t fileKind, const char* fileName);
/* Compares the device with a file: Ether_GetFileVersion (a failure is
 * returned); TCP/IP: Ether_GetKLFileVersion, ETHER_ERR_VERSION for another
 * version, else KLTCP_VerifyFirmware. NetBIOS: the flash's version word and
 * every record of the KLB file (except those at 488, 512, 768 and 8192, which
 * hold the device's own data) against the flash; ETHER_ERR_VERIFY for a
 * difference. */
NETVAN20_API int32_t Ether_Verify(int32_t session, int32_t fileKind, const char* fileName);
/* Both transports (Ether_WriteBlock, Ether_SendCommand,
 * Ether_ReceiveCmdAnswer). Loads the KLB file's records into a 128 KiB image (each at twice its word
 * address low; a record beyond the image is -71), writes the image (up to the
 * last record's end) to ETHER_STAGING_ADDRESS and sends the program command
 * (u16 0x29, u32 staging address, u16 2, u32 words); the device's 16-bit
 * answer (sign-extended) is the result. An answer of ETHER_ERR_VERIFY repeats
 * the write and the command once. ETHER_ERR_NULLARG for a missing name. */
NETVAN20_API int32_t Ether_FirmwareUpdateEx(int32_t session, int32_t reserved, const char* fileName);
/* TCP/IP only: writes every record of the KLB file with
 * KLTCP_WriteBlock(session, baseAddress + record word address (32 bits), data,
 * n, kind), whatever the protocol selector holds. 0, or the first failure; -70, -71 (a record cut short is -71 and
 * is not written). ETHER_ERR_NULLARG for a missing name. */
NETVAN20_API int32_t Ether_WriteKLBToTarget(int32_t session, const char* fileName, uint32_t kind,
                                            uint32_t baseAddress);

/* ---- reboot ------------------------------------------------------------------------- */

/* Reboots the device and waits for it: Ether_SetReboot, (TCP/IP) the PC's
 * address on the connection and whether DHCP gave it, Ether_Close; then status
 * queries once a second (Ether_GetStatus(deviceName)) while less than
 * timeoutMs has passed since the close: 0 at once when the device reports
 * ETHER_RESTARTED_RUN_STATE before it went away; 0 when it answers again with
 * run state 0 or ETHER_RESTARTED_RUN_STATE; ETHER_ERR_NORACK (-96) when its
 * last query failed; ETHER_ERR_TUNNELADDR (-103) when no query ran after it
 * went down. With DHCP it also waits (up to 60 s after the last answer) for the
 * PC's address to be renewed and queries the device again. A failure of the
 * reboot request or of the close is returned. ETHER_ERR_NULLARG for a missing
 * name. Both transports. */
NETVAN20_API int32_t Ether_Reboot(int32_t session, const char* deviceName, uint32_t timeoutMs);

/* ---- I2C bus --------------------------------------------------------------------------
 *
 * Both transports. Each call sends command lists of 16-bit words (TCP/IP: KLTCP_I2CWriteCommand;
 * NetBIOS: request 0x0D) and receives the device's answer words (TCP/IP:
 * KLTCP_I2CReceiveBlock; NetBIOS: a receive repeated up to 10 times while it
 * times out). A, B and C are placed as the device defines them (bus, chip
 * address, register). Transfers of more than ETHER_I2C_BLOCK_BYTES bytes go
 * in blocks: first, middle and last (codes 19/20/21 for Ether_I2CWrite, 7/8/9
 * for Ether_I2CWriteCommunication, 13/14/15 for Ether_I2CRead, 10/11/12 for
 * Ether_I2CReadCommunication; a single block uses 18, 4, 6, 5); the address
 * block forms carry a phase word instead (257 single, 1 first, 16 middle, 256
 * last). Reads cut a block to 719 bytes when exactly 721 remain. A failed send
 * or receive, or an answer (status) word other than 0, ends a transfer with
 * that value. ETHER_ERR_NULLARG for missing data or buffer with a count above
 * 0. */
#define ETHER_I2C_BLOCK_BYTES 720u

/* Lists 1, A; 2, A, B; 3, A (A's low 8 bits): the device's answer word (signed). */
NETVAN20_API int32_t Ether_I2CReset(int32_t session, int32_t a);
NETVAN20_API int32_t Ether_I2CIsC51Busy(int32_t session, int32_t a, int32_t b);
NETVAN20_API int32_t Ether_I2CIsValidAddress(int32_t session, int32_t a);
/* Lists: code, B, A (low 8 bits each), n, then the n bytes one per word; one
 * answer word per block. */
NETVAN20_API int32_t Ether_I2CWrite(int32_t session, int32_t a, int32_t b, const uint8_t* data, uint32_t count);
NETVAN20_API int32_t Ether_I2CWriteCommunication(int32_t session, int32_t a, int32_t b, const uint8_t* data,
                                                 uint32_t count);
/* Lists: code, B, A (low 8 bits each), n (, C); answers: status, then n words
 * with the bytes in their low halves. */
NETVAN20_API int32_t Ether_I2CRead(int32_t session, int32_t a, int32_t b, uint8_t* buffer, uint32_t count);
NETVAN20_API int32_t Ether_I2CReadCommunication(int32_t session, int32_t a, int32_t b, uint8_t* buffer,
                                                uint32_t count, int32_t c);
/* Lists: 17, address (16 bits, starting at B, +720 per block), A (low 8 bits),
 * n, C, phase, then the n bytes one per word. */
NETVAN20_API int32_t Ether_I2CWriteUAdrBlock(int32_t session, int32_t a, int32_t b, int32_t c, const uint8_t* data,
                                             uint32_t count);
/* Lists: 16, B (16 bits, the same in every block), A (low 8 bits), n, phase. */
NETVAN20_API int32_t Ether_I2CReadUAdrBlock(int32_t session, int32_t a, int32_t b, uint8_t* buffer, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
