// The device's service pack file "/etc/kvt-servicepack": its first line may
// read "SERVICEPACK20 = <number>" (key without regard to case, blanks before
// the key and around "=" allowed), the number of the service pack installed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kltcp {

inline constexpr const char* DeviceServicePackFile = "/etc/kvt-servicepack";
inline constexpr std::uint32_t DeviceServicePackFileReadSize = 1024;

// The installed number, or nothing when the first line does not end (CR, LF
// or a zero byte) within `contents` or does not hold the entry.
std::optional<std::uint32_t> installedServicePack(std::span<const std::uint8_t> contents);

}  // namespace kltcp
