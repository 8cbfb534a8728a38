/* Netvan20: device status and descriptions (name, long name, type, family,
 * year, serial number, software version), with values the device does not
 * report derived from its name: 8 characters of family prefix ("u-Nodyra"
 * type 1, "VELDRAN_" type 16), 2 digits of the year, 6 of the serial number.
 *
 * Transport: the status query goes through the device link (TCP/IP: a status
 * request by name, 3 tries of 1500 ms; Ether_GetStatus and the descriptions
 * start the device's tunnel first when one is set up, Ether_GetConnectedPCName
 * and Ether_GetSoftVersion do not) or is the NetBIOS status datagram 0x19 (up to 5 tries of
 * 100 ms; an answer from another device is ignored); a long name missing from
 * the status is read over a TCP/IP monitor session. The device search of
 * Ether_GetDeviceDescriptionList is the device link's search (TCP/IP) or the
 * NetBIOS group search. Every record is the caller's. Included by netvan20.h. */
#ifndef NETVAN20_DESCRIPTIONS_H
#define NETVAN20_DESCRIPTIONS_H

#include "netvan20.h"

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* A device's status (75 bytes, packed, little-endian). */
typedef struct ETHER_STATUS_RECORD {
    uint16_t softwareVersion;  /* low 16 bits of the device's software version */
    char connectedPc[17];      /* the PC the device is connected to; empty when none */
    uint16_t connected;        /* not 0 while a PC is connected */
    uint32_t deviceWord32;     /* device-defined, passed through */
    uint16_t deviceType;
    uint16_t deviceWord16;     /* device-defined, passed through */
    uint16_t year;             /* 0 when the device does not report it */
    uint32_t serialNumber;     /* 0 when the device does not report it */
    char familyText[36];
    uint16_t runState;         /* 0x5A5A reports a completed restart */
    uint16_t port;             /* port of the device's command service */
} ETHER_STATUS_RECORD;

/* One device description (104 bytes, packed, little-endian). */
typedef struct DEVICE_DESCRIPTION {
    char deviceName[17];  /* at most 16 characters */
    char longName[33];    /* at most 32 characters */
    uint16_t softwareVersion;
    uint32_t deviceWord32;
    uint16_t deviceType;
    uint16_t deviceWord16;
    uint16_t year;  /* four digits */
    uint16_t reserved;  /* not written */
    uint32_t serialNumber;
    char familyText[36];  /* at most 35 characters */
} DEVICE_DESCRIPTION;

#pragma pack(pop)

/* The device's status (3 tries of 1500 ms) into *recordOut, written only on
 * success. 0; -9 for a missing argument; the device link's status failure. */
NETVAN20_API int32_t Ether_GetStatus(const char* deviceName, ETHER_STATUS_RECORD* recordOut);

/* The name of the PC the device is connected to into nameOut (17 bytes); the
 * empty text when it is free or the status fails. 0, or the status failure
 * (-9 for a missing argument). */
NETVAN20_API int32_t Ether_GetConnectedPCName(const char* deviceName, char* nameOut);

/* The low 16 bits of the device's software version. 0; -9 for a missing
 * argument; the status failure. */
NETVAN20_API int32_t Ether_GetSoftVersion(const char* deviceName, uint16_t* versionOut);

/* A description from a name, a long name (NULL: empty) and a status record
 * (NULL: none); a type, year and serial number of 0 are taken from the name,
 * a family text that is empty (or starts with 0xFF) from the type. 0; -5 when
 * the type is 0 and the name has neither prefix; -9 for a missing name or
 * description. */
NETVAN20_API int32_t Ether_GetCompatibleDeviceDescription(const char* deviceName, const char* longName,
                                                          const ETHER_STATUS_RECORD* statusRecord,
                                                          DEVICE_DESCRIPTION* descriptionOut);

/* The description of one device, asked over `registrationHandle`; a long
 * name missing from the status is read over a monitor session (connection
 * type 4). 0; -9; -5 as above; the failure of the status, the session or the
 * long-name read; the device's answer code of the session open. */
NETVAN20_API int32_t Ether_GetDeviceDescription(int32_t registrationHandle, const char* deviceName,
                                                DEVICE_DESCRIPTION* descriptionOut);

/* Searches the network and describes each device found into the caller's
 * array of maxCount elements; devices whose status or description fails are
 * left out without a gap. The number written (0 for maxCount 0 or less, or
 * when nothing was found); -9 for a missing array with maxCount above 0. */
NETVAN20_API int32_t Ether_GetDeviceDescriptionList(DEVICE_DESCRIPTION* descriptionsOut, int32_t maxCount);

#ifdef __cplusplus
}
#endif

#endif
