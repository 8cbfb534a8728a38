/*
 * Maps a program kind to the pattern that precedes the version number in its files, and to the
 * device path of its installed program.
 */
#include "files/program_kind.h"

#include <string_view>

namespace kltcp {

VersionPattern versionPattern(std::uint16_t kind) {
    const std::string_view text = kind == KlifpcKind ? "KLIFPC1 " : "ZORF    ";
    VersionPattern pattern{};
    // Each character fills the low byte of its 16-bit unit; the high bytes stay zero, so 'K'
    // becomes 0x4B, 0x00.
    for (std::size_t i = 0; i < text.size(); ++i) pattern[2 * i] = static_cast<std::uint8_t>(text[i]);
    return pattern;
}

std::string installedProgramPath(std::uint16_t kind) {
    return kind == KlifpcKind ? "\\klifpc1.exe" : std::string("/opt/kvt/") + "zorfixd";
}

}  // namespace kltcp
