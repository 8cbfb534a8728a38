// FixPattern: the 70 instruction words of the signal-processor program in
// which one word is wrong, and the value that repairs it.
#ifndef FIXTOOL_FIX_PATTERN_H
#define FIXTOOL_FIX_PATTERN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fixtool {

inline constexpr std::size_t kFixPatternLength = 70;
// A pattern word of this value matches any program word.
inline constexpr std::uint16_t kFixPatternWildcard = 0x0000;
// The wrong word and where it stands in a match; the word before it has the
// same value and stays as it is.
inline constexpr std::size_t kWrongWordIndex = 33;
inline constexpr std::uint16_t kWrongWord = 0x6D95;
// What the fix writes in place of the wrong word.
inline constexpr std::uint16_t kFixedWord = 0xF495;

inline constexpr std::array<std::uint16_t, kFixPatternLength> kFixPattern = {
    0xF110, 0x0060, 0xF84A, 0x0000, 0xF030, 0x000F, 0xF310, 0x000A, 0xF84A, 0x0000,  // 0-9
    0x1095, 0xF110, 0x0060, 0xF84A, 0x0000, 0xF030, 0x000F, 0xF310, 0x000A, 0xF84A,  // 10-19
    0x0000, 0x1095, 0xF110, 0x0024, 0xF84A, 0x0000, 0xF030, 0x000F, 0xF310, 0x000A,  // 20-29
    0xF84A, 0x0000, 0x6D95, 0x6D95, 0x1095, 0xF845, 0x0000, 0xF110, 0x0032, 0xF84A,  // 30-39
    0x0000, 0xF030, 0x000F, 0xF310, 0x000A, 0xF84A, 0x0000, 0x1095, 0xF110, 0x0013,  // 40-49
    0xF84A, 0x0000, 0xF030, 0x000F, 0xF310, 0x000A, 0xF84A, 0x0000, 0x1095, 0xF110,  // 50-59
    0x009A, 0xF84A, 0x0000, 0xF030, 0x000F, 0xF310, 0x000A, 0xF84A, 0x0000, 0xFC00,  // 60-69
};

enum class PatternMatch {
    None,            // some word differs
    Unpatched,       // the defect is there
    AlreadyPatched,  // matches, with the fixed word where the pattern has kWrongWord
};

// The full comparison of 70 candidate words with the pattern, word by word: a
// wildcard matches anything, kFixedWord where the pattern has kWrongWord
// matches and marks the candidate as already patched (so a candidate fixed at
// index 33, or at 32 and 33, counts as already patched).
PatternMatch comparePattern(std::span<const std::uint16_t, kFixPatternLength> candidate) noexcept;

}  // namespace fixtool

#endif
