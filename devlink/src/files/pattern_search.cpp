/*
 * Finds where a byte pattern first occurs. With pattern {1,2,3} in text {5,1,2,3}, t=2 holds 2,
 * not 3, so t moves on by max(1, skip[2]=1) to 3. Bytes 3, 2 and 1 then match downwards, and p
 * reaches -1 with t=0, giving position 1.
 */
#include "files/pattern_search.h"

#include <algorithm>

namespace kltcp {

PatternSearch::PatternSearch(std::span<const std::uint8_t> pattern)
    : pattern_(pattern.begin(), pattern.end()) {
    // Every entry starts at the full length. Later positions overwrite earlier ones, so a repeated
    // byte keeps the distance from its last occurrence, which is 0 for the final byte.
    skip_.fill(pattern_.size());
    for (std::size_t i = 0; i < pattern_.size(); ++i) skip_[pattern_[i]] = pattern_.size() - 1 - i;
}

std::optional<std::size_t> PatternSearch::find(std::span<const std::uint8_t> text) const {
    const auto length = static_cast<std::ptrdiff_t>(pattern_.size());
    const auto end = static_cast<std::ptrdiff_t>(text.size());
    std::ptrdiff_t t = length - 1;  // text position compared with pattern position p
    std::ptrdiff_t p = length - 1;
    while (p >= 0) {
        // t only moves forward after a mismatch, so running off the end means no occurrence. Text
        // shorter than the pattern stops here at once.
        if (t >= end) return std::nullopt;
        if (text[static_cast<std::size_t>(t)] == pattern_[static_cast<std::size_t>(p)]) {
            --t;
            --p;
            continue;
        }
        const auto tableShift = static_cast<std::ptrdiff_t>(skip_[text[static_cast<std::size_t>(t)]]);
        t += std::max(length - p, tableShift);
        p = length - 1;
    }
    return static_cast<std::size_t>(t + 1);
}

}  // namespace kltcp
