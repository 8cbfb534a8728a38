// Program images for the tests, built word by word: blocks in flash or file
// layout, the defect pattern with its wildcards filled, KLB files around an
// image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtool/pattern_search.h"

namespace fixtool::testing {

// The defect with every wildcard filled by a word of its own (a wildcard
// matches anything, so the tests never rely on a zero there).
std::vector<std::uint16_t> defectWords();
// The same with the fixed word at index 33.
std::vector<std::uint16_t> fixedWords();
// Words that never start the pattern.
std::vector<std::uint16_t> filler(std::size_t count);

std::vector<std::uint16_t> concat(std::vector<std::uint16_t> first, const std::vector<std::uint16_t>& second);

class BlockImageBuilder {
  public:
    explicit BlockImageBuilder(BlockLayout layout) : layout_(layout) {}

    // A block at the address holding the data words; returns the index of its
    // first data word in the image.
    std::size_t block(std::uint32_t address, const std::vector<std::uint16_t>& data);
    // A header with a raw length field (words in flash layout, bytes in file
    // layout), followed by the data words as given.
    std::size_t rawBlock(std::uint32_t address, std::uint16_t lengthField,
                         const std::vector<std::uint16_t>& data);
    // The terminating block (length and address 0).
    BlockImageBuilder& end();
    // Words after the last block, as they stand.
    BlockImageBuilder& trailing(const std::vector<std::uint16_t>& words);

    const std::vector<std::uint16_t>& words() const { return words_; }

  private:
    BlockLayout layout_;
    std::vector<std::uint16_t> words_;
};

// An image in the given layout with one block ending in the first
// `wordsInFirstBlock` pattern words (after `fillerBefore` other words) and a
// second block starting with the rest, then the terminator. wordsInFirstBlock
// of 70 keeps the whole pattern in the first block.
struct SplitPatternImage {
    std::vector<std::uint16_t> words;
    std::size_t patchIndex = 0;  // where the fix must land
};
SplitPatternImage splitPatternImage(BlockLayout layout, std::size_t wordsInFirstBlock,
                                    std::size_t fillerBefore = 5,
                                    const std::vector<std::uint16_t>& pattern = defectWords());

// A KLB file of the given header version (0..5 give 10, 14 or 34 header
// bytes; the header's spare bytes are filled, not zero) around the image,
// little-endian.
std::string klbFile(std::uint16_t version, const std::vector<std::uint16_t>& image);
std::size_t klbHeaderBytes(std::uint16_t version);

}  // namespace fixtool::testing
