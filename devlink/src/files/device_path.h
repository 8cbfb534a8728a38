// Device paths travel zero-terminated in a request with a 16-bit length
// field; the device takes at most 256 bytes including the terminator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kltcp {

inline constexpr std::size_t MaxDevicePathBytes = 256;  // terminator included

// KLTCP_OK; KLTCP_ERR_NULLARG for a missing path; KLTCP_ERR_RANGE when the
// path with its terminator is longer than MaxDevicePathBytes.
std::int32_t checkDevicePath(const char* path);

}  // namespace kltcp
