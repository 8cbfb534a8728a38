/*
 * Compares a window of kFixPatternLength words with kFixPattern and reports a mismatch, an
 * unpatched match, or a match already patched, where wildcard positions accept any word.
 */
#include "fixtool/fix_pattern.h"

namespace fixtool {

PatternMatch comparePattern(std::span<const std::uint16_t, kFixPatternLength> candidate) noexcept {
    bool alreadyPatched = false;
    for (std::size_t index = 0; index < kFixPatternLength; ++index) {
        const std::uint16_t expected = kFixPattern[index];
        const std::uint16_t word = candidate[index];
        if (word == expected || expected == kFixPatternWildcard) {
            continue;
        }
        // The only allowed difference: a kWrongWord slot that already holds kFixedWord. It marks
        // the window as patched, and checking goes on through the remaining words.
        if (expected == kWrongWord && word == kFixedWord) {
            alreadyPatched = true;
            continue;
        }
        return PatternMatch::None;
    }
    return alreadyPatched ? PatternMatch::AlreadyPatched : PatternMatch::Unpatched;
}

}  // namespace fixtool
