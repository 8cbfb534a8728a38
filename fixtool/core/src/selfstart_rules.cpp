/*
 * Decides from the device's disk information words whether there is room for a selfstart. It also
 * builds the questions shown before stopping a running measurement and before starting a
 * selfstart. The disk words are read as little-endian byte fields at fixed byte offsets.
 */
#include "selfstart_rules.h"

#include "fixtool/device_words.h"

namespace fixtool {
namespace {

constexpr std::uint32_t kSelfstartSpace = 65536;

// The 16-bit and 32-bit values at byte offsets of the little-endian words.
std::uint32_t u16AtByte(std::span<const std::uint16_t> words, std::size_t byte) {
    const auto byteAt = [&](std::size_t at) -> std::uint32_t {
        const std::uint16_t word = words[at / 2];
        // Even byte offsets take a word's low byte and odd ones its high byte, so byte 3 is the
        // high byte of word 1.
        return at % 2 == 0 ? (word & 0xFFu) : (word >> 8);
    };
    return byteAt(byte) | (byteAt(byte + 1) << 8);
}

std::uint32_t u32AtByte(std::span<const std::uint16_t> words, std::size_t byte) {
    return u16AtByte(words, byte) | (u16AtByte(words, byte + 2) << 16);
}

constexpr std::string_view kStopQuestion =
    "The device is running a measurement. Do you want to terminate the measurement?";

}  // namespace

bool hasSelfstartSpace(std::span<const std::uint16_t> diskWords) noexcept {
    if (diskWords.size() < kDiskInfoWords) {
        return false;
    }
    // For example, a unit size of 512 with 128 free units gives 65536, which is enough; 127 units
    // give 65024, which is not.
    const std::uint32_t first = u16AtByte(diskWords, 0) * u32AtByte(diskWords, 6);
    const std::uint32_t second = u16AtByte(diskWords, 10) * u32AtByte(diskWords, 16);
    return first >= kSelfstartSpace || second >= kSelfstartSpace;
}

std::string stopMeasurementQuestion(const SelfstartAbility& ability) {
    std::string text(kStopQuestion);
    // The restart hint wins over the disk hint when both apply.
    if (ability.notRestartable || ability.noSelfstartInterface) {
        text += "\nHint: The measurement can not be started again by this program!";
    } else if (ability.noDisk) {
        text +=
            "\nHint: The measurement can not be started again by this program because there is no free disk "
            "space!";
    }
    return text;
}

std::string selfstartQuestion(bool alreadyMeasuring) {
    std::string text = "If a selfstart configuration is available, do you want to start it now?";
    if (alreadyMeasuring) {
        text += "\nHint: There is already a running measurement!";
    }
    return text;
}

}  // namespace fixtool
