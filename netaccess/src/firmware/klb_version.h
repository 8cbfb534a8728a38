// The firmware version a KLB file carries: data word 8 of the record at word
// address 0x01E8 (it lands at the flash's version word 0x01F0).
#pragma once

#include <cstdint>
#include <span>

namespace netvan::firmware {

inline constexpr std::uint16_t kVersionRecordAddress = 0x01E8;
inline constexpr std::uint32_t kVersionWordAddress = 0x01F0;

// 0 and the version; -71 when no record at the address carries a ninth word
// or a record is cut short.
std::int32_t versionOfBody(std::span<const std::uint16_t> body, std::uint16_t& version);
// The same for the file at `path`; -70 when it cannot be opened or sized.
std::int32_t versionOfFile(const char* path, std::uint16_t& version);

}  // namespace netvan::firmware
