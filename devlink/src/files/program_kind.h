// Program kinds of device software: 4 is the PC-interface program KLIFPC1,
// 5 to 10 the main software package (all six handled alike). Each kind has a
// version pattern that program files carry in front of their version number,
// and a place where the device keeps the installed program.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kltcp {

inline constexpr std::uint16_t KlifpcKind = 4;
inline constexpr std::uint16_t LastPackageKind = 10;

inline bool isProgramKind(std::uint16_t kind) {
    return kind >= KlifpcKind && kind <= LastPackageKind;
}

// Eight characters, each stored as a 16-bit little-endian code unit.
using VersionPattern = std::array<std::uint8_t, 16>;

// The pattern of a valid kind: "KLIFPC1 " for kind 4, "ZORF    " otherwise.
VersionPattern versionPattern(std::uint16_t kind);

// The device path of the installed program of a valid kind.
std::string installedProgramPath(std::uint16_t kind);

}  // namespace kltcp
