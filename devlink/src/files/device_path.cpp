#include "files/device_path.h"

#include <kltcp20_status.h>

#include <cstring>

namespace kltcp {

std::int32_t checkDevicePath(const char* path) {
    if (path == nullptr) return KLTCP_ERR_NULLARG;
    // strnlen: a path without a terminator in reach is refused, not read beyond.
    return strnlen(path, MaxDevicePathBytes) < MaxDevicePathBytes ? KLTCP_OK : KLTCP_ERR_RANGE;
}

}  // namespace kltcp
