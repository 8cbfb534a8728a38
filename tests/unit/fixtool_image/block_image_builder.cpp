/*
 * Builds program images for the tests as a flat vector of 16-bit words: each block is a header
 * (address low word, address high word, length field, plus one uninterpreted word in Flash layout)
 * followed by its data, and end() appends an all-zero header as the terminator. defectWords and
 * fixedWords turn kFixPattern into concrete data; splitPatternImage spreads that data over two
 * blocks and works out the image index of the word a fix must change. klbFile puts a header of the
 * version's size in front of an image and writes each word low byte first.
 */
#include "block_image_builder.h"

#include "fixtool/fix_pattern.h"

namespace fixtool::testing {

std::vector<std::uint16_t> defectWords() {
    std::vector<std::uint16_t> words(kFixPattern.begin(), kFixPattern.end());
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (words[index] == kFixPatternWildcard) {
            // 0xA500 plus the position gives each wildcard a word of its own, different from zero;
            // the wildcard at index 2, for example, gets 0xA502.
            words[index] = static_cast<std::uint16_t>(0xA500 + index);
        }
    }
    return words;
}

std::vector<std::uint16_t> fixedWords() {
    std::vector<std::uint16_t> words = defectWords();
    words[kWrongWordIndex] = kFixedWord;
    return words;
}

std::vector<std::uint16_t> filler(std::size_t count) {
    std::vector<std::uint16_t> words;
    for (std::size_t index = 0; index < count; ++index) {
        // Cycles through 0x1100 to 0x11FF; index 0x105 gives 0x1105, and index 0x205 gives the
        // same word.
        words.push_back(static_cast<std::uint16_t>(0x1100 + index % 0x100));
    }
    return words;
}

std::vector<std::uint16_t> concat(std::vector<std::uint16_t> first,
                                  const std::vector<std::uint16_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::size_t BlockImageBuilder::block(std::uint32_t address, const std::vector<std::uint16_t>& data) {
    // The length field counts words in Flash layout and bytes in File layout: 10 data words give
    // 10 or 20, and the cast truncates lengths above 0xFFFF.
    const std::size_t length = layout_ == BlockLayout::Flash ? data.size() : 2 * data.size();
    return rawBlock(address, static_cast<std::uint16_t>(length), data);
}

std::size_t BlockImageBuilder::rawBlock(std::uint32_t address, std::uint16_t lengthField,
                                        const std::vector<std::uint16_t>& data) {
    // A 32-bit address goes low word first: 0x00123456 becomes 0x3456, then 0x0012.
    words_.push_back(static_cast<std::uint16_t>(address & 0xFFFF));
    words_.push_back(static_cast<std::uint16_t>(address >> 16));
    words_.push_back(lengthField);
    if (layout_ == BlockLayout::Flash) {
        words_.push_back(0xBEEF);  // not interpreted
    }
    // The data starts right after the header: for the first block of an empty builder that is
    // index 3 in File layout and 4 in Flash layout.
    const std::size_t dataStart = words_.size();
    words_.insert(words_.end(), data.begin(), data.end());
    return dataStart;
}

BlockImageBuilder& BlockImageBuilder::end() {
    rawBlock(0, 0, {});
    return *this;
}

BlockImageBuilder& BlockImageBuilder::trailing(const std::vector<std::uint16_t>& words) {
    words_.insert(words_.end(), words.begin(), words.end());
    return *this;
}

SplitPatternImage splitPatternImage(BlockLayout layout, std::size_t wordsInFirstBlock,
                                    std::size_t fillerBefore, const std::vector<std::uint16_t>& pattern) {
    // wordsInFirstBlock must not exceed the pattern's length, or the cut lies past its end.
    const auto cut = pattern.begin() + static_cast<std::ptrdiff_t>(wordsInFirstBlock);
    BlockImageBuilder builder(layout);
    const std::size_t first =
        builder.block(0x1000, concat(filler(fillerBefore), std::vector<std::uint16_t>(pattern.begin(), cut)));
    const std::size_t second =
        builder.block(0x2000, concat(std::vector<std::uint16_t>(cut, pattern.end()), filler(4)));
    builder.end();
    // In File layout with fillerBefore 5: for 70 words in the first block, first is 3 and the
    // patch is at 3+5+33 = 41; for 33 words, the second block starts at 3+38+3 = 44 and the patch
    // is its data word 0, at 44.
    const std::size_t patchIndex = kWrongWordIndex < wordsInFirstBlock
                                       ? first + fillerBefore + kWrongWordIndex
                                       : second + (kWrongWordIndex - wordsInFirstBlock);
    return {builder.words(), patchIndex};
}

std::size_t klbHeaderBytes(std::uint16_t version) {
    // Versions 0 and 1 give 10 header bytes, 2 and 3 give 14, and 4 and above give 34.
    return version >= 4 ? 34 : version >= 2 ? 14 : 10;
}

std::string klbFile(std::uint16_t version, const std::vector<std::uint16_t>& image) {
    std::string bytes = "IIKLNY";
    bytes.push_back(static_cast<char>(version & 0xFF));
    bytes.push_back(static_cast<char>(version >> 8));
    // After the six magic bytes and the two version bytes, spare bytes get 0x40 plus their
    // position, so byte 8 becomes 0x48 and no header byte is zero.
    while (bytes.size() < klbHeaderBytes(version)) {
        bytes.push_back(static_cast<char>(0x40 + bytes.size()));
    }
    for (const std::uint16_t word : image) {
        bytes.push_back(static_cast<char>(word & 0xFF));
        bytes.push_back(static_cast<char>(word >> 8));
    }
    return bytes;
}

}  // namespace fixtool::testing
