/* GUID generator. */
#ifndef KVT_GUID_H
#define KVT_GUID_H

#include <stdint.h>

#include "kvt/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KVT_GUID_SIZE 16

/* A new random (version 4, RFC 4122 variant) GUID from the kernel's random
 * source (getrandom), in the GUID's binary layout: a 32-bit, two 16-bit
 * fields, all little-endian, then 8 bytes. 0 on success, -errno otherwise. */
KVT_PLATFORM_API int kvt_guid_create(uint8_t out[KVT_GUID_SIZE]);

#ifdef __cplusplus
}
#endif

#endif
