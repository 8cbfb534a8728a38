// The requests of the device's file commands. Every one starts with the frame
// header; the device path follows zero-terminated, its length (terminator
// included) in the 16-bit field at offset 8. Paths must have passed
// checkDevicePath.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "files/program_kind.h"

namespace kltcp {

inline constexpr std::uint16_t FileWriteCommand = 4096;    // no answer
inline constexpr std::uint16_t FileReadCommand = 4097;     // answered in pieces
inline constexpr std::uint16_t FileVersionCommand = 4098;  // answered by found flag and version

// The header of a file write; the `fileSize` bytes of contents follow it.
std::vector<std::uint8_t> fileWriteHeader(std::string_view devicePath, std::uint32_t fileSize);

// Asks for `wanted` bytes of the file from `offset` on.
std::vector<std::uint8_t> fileReadRequest(std::string_view devicePath, std::uint32_t wanted,
                                          std::uint32_t offset);

// Asks for the version that follows `pattern` in the program file.
std::vector<std::uint8_t> fileVersionRequest(std::string_view devicePath, const VersionPattern& pattern);

}  // namespace kltcp
