// The NetBIOS verify: the device's flash against a KLB file, read with the
// NetBIOS flash read request.
#pragma once

#include <cstdint>
#include <span>

namespace netvan::firmware {

// 0 when the flash's version word is `fileVersion` and every record's data
// (except those at 488, 512, 768 and 8192, which hold the device's own data)
// is in the flash; -2311 for a difference; -71 for a record cut short; a
// failed read's code.
std::int32_t verifyFlashOverNetbios(std::int32_t session, std::uint16_t fileVersion,
                                    std::span<const std::uint16_t> body);

// The NetBIOS flash read of `words` words at `address` (low 16 bits sent).
std::int32_t readFlashOverNetbios(std::int32_t session, std::uint32_t address, std::uint16_t* buffer,
                                  std::uint32_t words);

}  // namespace netvan::firmware
