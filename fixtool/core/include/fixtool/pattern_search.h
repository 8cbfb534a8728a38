// The two searches for the defect pattern: in a BlockImage (the signal
// processor's program image as kept in device flash and in KLB files), where
// the pattern may cross one block boundary, and in a plain word array (the
// program loaded in the processor).
//
// Both work on 16-bit words in host order, never read outside the span they
// are given and need no spare words after the data: a candidate that would
// run past the end does not match.
#ifndef FIXTOOL_PATTERN_SEARCH_H
#define FIXTOOL_PATTERN_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fixtool {

// BlockImage: blocks, each a header followed by its data words, ended by a
// block whose length and address are both 0. The header words:
//   0: load address, low 16 bits; 1: load address, high 16 bits;
//   2: low 12 bits: data length, in words (Flash) or in bytes (File: half of
//      it, remainder dropped, is the word count); the top 4 bits are ignored;
//   3: (Flash only) not interpreted.
enum class BlockLayout { Flash, File };

constexpr std::size_t blockHeaderWords(BlockLayout layout) noexcept {
    return layout == BlockLayout::Flash ? 4 : 3;
}

// A block whose data would reach or pass the end of the image.
inline constexpr std::int32_t kBlockImageInvalid = -5;

// What the device state detection, the fix procedure and the file fix write
// when neither the defect nor its fix is found.
inline constexpr std::string_view kPatternNotFoundText =
    "Pattern not found! Maybe the software is too new or too old!\n";

struct BlockImageSearch {
    std::int32_t code = 0;  // 0, or kBlockImageInvalid
    bool found = false;     // the pattern was found (patched or not)
    bool alreadyPatched = false;
};

// Searches the image block by block for the first full match, also across one
// block boundary (a block's data continued by the next block's data, its
// header skipped). A match that is not yet patched is patched in place (the
// caller writes the image back): found set, alreadyPatched clear. A match
// already patched leaves the image alone: found and alreadyPatched set.
// Scanning stops at the terminating block; an image without one is searched
// to its end. An image not longer than one header is not searched (code 0).
// With kBlockImageInvalid both flags are clear (the search stops at the first
// match, so a bad block is only met before one).
BlockImageSearch searchBlockImage(std::span<std::uint16_t> image, BlockLayout layout) noexcept;

struct LinearSearch {
    bool found = false;  // the pattern was found (patched or not)
    bool alreadyPatched = false;
    std::size_t patchIndex = 0;  // when found: the index of the word to patch (match start + 33)
};

// Searches a plain word array for the first full match, from every start at
// which all 70 words fit. Changes nothing.
LinearSearch searchLinear(std::span<const std::uint16_t> words) noexcept;

}  // namespace fixtool

#endif
