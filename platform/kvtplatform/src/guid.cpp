// Version-4 GUIDs from the kernel's random source.
#include "kvt/guid.h"

#include <sys/random.h>

#include <cerrno>

extern "C" int kvt_guid_create(uint8_t out[KVT_GUID_SIZE]) {
    if (out == nullptr) return -EINVAL;
    size_t filled = 0;
    while (filled < KVT_GUID_SIZE) {
        const ssize_t got = ::getrandom(out + filled, KVT_GUID_SIZE - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -errno;
        filled += static_cast<size_t>(got);
    }
    // The third field is little-endian: its high byte (offset 7) carries the
    // version; the first byte of the last eight carries the variant.
    out[7] = static_cast<uint8_t>((out[7] & 0x0Fu) | 0x40u);
    out[8] = static_cast<uint8_t>((out[8] & 0x3Fu) | 0x80u);
    return 0;
}
