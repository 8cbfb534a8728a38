#include "fixtool/pattern_search.h"

#include <array>

#include "fixtool/fix_pattern.h"
#include "kvt/common/klb_image.h"

namespace fixtool {
namespace {

// Where the 70 candidate words of a match starting at `start` lie: the first
// `wordsBeforeGap` words from start on, the others `gap` words further (the
// gap is the next block's header).
struct CandidateWindow {
    std::size_t start = 0;
    std::size_t wordsBeforeGap = kFixPatternLength;
    std::size_t gap = 0;

    std::size_t position(std::size_t patternIndex) const noexcept {
        return patternIndex < wordsBeforeGap ? start + patternIndex : start + gap + patternIndex;
    }
};

// Gathers the candidate and compares it; a candidate that runs past the end
// of the words does not match.
PatternMatch matchAt(std::span<const std::uint16_t> words, const CandidateWindow& window) noexcept {
    if (window.position(kFixPatternLength - 1) >= words.size()) {
        return PatternMatch::None;
    }
    // The leading words are never wildcards: a cheap filter before gathering.
    constexpr std::size_t kLeadingWords = 3;
    for (std::size_t index = 0; index < kLeadingWords; ++index) {
        if (words[window.position(index)] != kFixPattern[index]) {
            return PatternMatch::None;
        }
    }
    std::array<std::uint16_t, kFixPatternLength> candidate{};
    for (std::size_t index = 0; index < kFixPatternLength; ++index) {
        candidate[index] = words[window.position(index)];
    }
    return comparePattern(candidate);
}

struct BlockHeader {
    std::uint32_t address = 0;
    std::size_t dataWords = 0;
};

BlockHeader readBlockHeader(std::span<const std::uint16_t> image, std::size_t at,
                            BlockLayout layout) noexcept {
    BlockHeader header;
    header.address = image[at] + 65536u * image[at + 1];
    header.dataWords = layout == BlockLayout::Flash ? std::size_t{image[at + 2] & 0x0FFFu}
                                                    : kvt::klbRecordDataWords(image[at + 2]);
    return header;
}

}  // namespace

BlockImageSearch searchBlockImage(std::span<std::uint16_t> image, BlockLayout layout) noexcept {
    const std::size_t headerWords = blockHeaderWords(layout);
    const std::size_t count = image.size();
    BlockImageSearch result;
    std::size_t cursor = 0;
    std::size_t blockEnd = 0;  // one past the current block's data
    while (cursor + headerWords < count) {
        if (cursor == blockEnd) {
            const BlockHeader header = readBlockHeader(image, cursor, layout);
            if (header.address == 0 && header.dataWords == 0) {
                return result;
            }
            if (cursor + headerWords + header.dataWords >= count) {
                result.code = kBlockImageInvalid;
                return result;
            }
            cursor += headerWords;
            blockEnd = cursor + header.dataWords;
            if (cursor == blockEnd) {
                continue;  // an empty block: the next header follows at once
            }
        }
        // Words of the current block from the cursor on; the rest of a
        // candidate continues in the next block's data, past its header.
        const CandidateWindow window{cursor, blockEnd - cursor, headerWords};
        const PatternMatch match = matchAt(image, window);
        if (match != PatternMatch::None) {
            result.found = true;
            result.alreadyPatched = match == PatternMatch::AlreadyPatched;
            if (!result.alreadyPatched) {
                image[window.position(kWrongWordIndex)] = kFixedWord;
            }
            return result;
        }
        ++cursor;
    }
    return result;
}

LinearSearch searchLinear(std::span<const std::uint16_t> words) noexcept {
    LinearSearch result;
    for (std::size_t start = 0; start + kFixPatternLength <= words.size(); ++start) {
        const PatternMatch match = matchAt(words, CandidateWindow{start});
        if (match != PatternMatch::None) {
            result.found = true;
            result.alreadyPatched = match == PatternMatch::AlreadyPatched;
            result.patchIndex = start + kWrongWordIndex;
            return result;
        }
    }
    return result;
}

}  // namespace fixtool
