#include "fixtool/klb_file.h"

#include <bit>

namespace fixtool {
namespace {

// KLB words are little-endian on disk; this turns host order back to them.
std::uint16_t swapOnBigEndian(std::uint16_t word) noexcept {
    if constexpr (std::endian::native == std::endian::big) {
        return static_cast<std::uint16_t>((word >> 8) | (word << 8));
    }
    return word;
}

}  // namespace

std::int32_t writeKlbDataWords(std::FILE* file, std::span<const std::uint16_t> words) noexcept {
    if (file == nullptr) {
        return kKlbShortWrite;
    }
    for (const std::uint16_t word : words) {
        const std::uint16_t stored = swapOnBigEndian(word);
        if (std::fwrite(&stored, sizeof stored, 1, file) != 1) {
            return kKlbShortWrite;
        }
    }
    // A write the stream buffered may still fail on its way to the file.
    return std::fflush(file) == 0 ? 0 : kKlbShortWrite;
}

}  // namespace fixtool
