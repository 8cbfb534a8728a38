#include "fixtool/pattern_search.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "block_image_builder.h"
#include "fixtool/fix_pattern.h"

namespace {

using fixtool::BlockLayout;
using fixtool::kBlockImageInvalid;
using fixtool::kFixedWord;
using fixtool::PatternMatch;
using fixtool::searchBlockImage;
using fixtool::searchLinear;
using fixtool::testing::BlockImageBuilder;
using fixtool::testing::concat;
using fixtool::testing::defectWords;
using fixtool::testing::filler;
using fixtool::testing::fixedWords;
using fixtool::testing::splitPatternImage;

constexpr std::array kLayouts = {BlockLayout::Flash, BlockLayout::File};

const char* layoutName(BlockLayout layout) {
    return layout == BlockLayout::Flash ? "flash layout" : "file layout";
}

// Searches a copy of the image: the pattern must be found unpatched and the
// copy must equal the image except for the fixed word at `index`.
void expectFixedOnlyAt(const std::vector<std::uint16_t>& image, BlockLayout layout, std::size_t index) {
    std::vector<std::uint16_t> words = image;
    const auto result = searchBlockImage(words, layout);
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(result.found);
    EXPECT_FALSE(result.alreadyPatched);
    ASSERT_EQ(words.size(), image.size());
    for (std::size_t at = 0; at < image.size(); ++at) {
        EXPECT_EQ(words[at], at == index ? kFixedWord : image[at]) << "word " << at;
    }
}

TEST(FixPatternTest, FullComparison) {
    struct Case {
        const char* name;
        std::vector<std::size_t> fixedAt;  // indexes that get the fixed word
        std::size_t wrongAt;               // index that gets an unrelated word, 70 for none
        PatternMatch expected;
    };
    const Case cases[] = {
        {"defect with filled wildcards", {}, 70, PatternMatch::Unpatched},
        {"fixed at 33", {33}, 70, PatternMatch::AlreadyPatched},
        {"fixed at 32 and 33", {32, 33}, 70, PatternMatch::AlreadyPatched},
        {"fixed at 32 only", {32}, 70, PatternMatch::AlreadyPatched},
        {"fixed word where the pattern is not the wrong word", {34}, 70, PatternMatch::None},
        {"last word differs", {}, 69, PatternMatch::None},
        {"first word differs", {}, 0, PatternMatch::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> words = defectWords();
        for (const std::size_t index : c.fixedAt) {
            words[index] = kFixedWord;
        }
        if (c.wrongAt < words.size()) {
            words[c.wrongAt] ^= 0x0101;
        }
        EXPECT_EQ(fixtool::comparePattern(std::span<const std::uint16_t, 70>(words.data(), 70)), c.expected);
    }
}

TEST(BlockImageSearchTest, PatchesIndex33WhereverTheBlockBoundaryFalls) {
    // Words of the pattern in the first block: 70 keeps it whole; 34 puts the
    // wrong word last in the first block; 33 makes it the first data word of
    // the next block (not its header); 1 and 2 cross before the third word.
    for (const BlockLayout layout : kLayouts) {
        for (const std::size_t inFirst : {70, 69, 34, 33, 32, 3, 2, 1}) {
            SCOPED_TRACE(testing::Message()
                         << layoutName(layout) << ", " << inFirst << " words in the first block");
            const auto image = splitPatternImage(layout, inFirst);
            expectFixedOnlyAt(image.words, layout, image.patchIndex);
        }
    }
}

TEST(BlockImageSearchTest, AlreadyPatchedImageStaysAsItIs) {
    for (const BlockLayout layout : kLayouts) {
        for (const std::size_t inFirst : {70, 33, 2}) {
            SCOPED_TRACE(testing::Message()
                         << layoutName(layout) << ", " << inFirst << " words in the first block");
            const auto image = splitPatternImage(layout, inFirst, 5, fixedWords());
            std::vector<std::uint16_t> words = image.words;
            const auto result = searchBlockImage(words, layout);
            EXPECT_EQ(result.code, 0);
            EXPECT_TRUE(result.found);
            EXPECT_TRUE(result.alreadyPatched);
            EXPECT_EQ(words, image.words);
        }
    }
}

TEST(BlockImageSearchTest, OnlyTheFirstMatchIsPatched) {
    BlockImageBuilder builder(BlockLayout::Flash);
    const std::size_t data = builder.block(0x10, concat(concat(defectWords(), filler(3)), defectWords()));
    builder.end();
    expectFixedOnlyAt(builder.words(), BlockLayout::Flash, data + 33);
}

TEST(BlockImageSearchTest, EmptyBlocksAreSkipped) {
    // A length of 0 with a non-zero address: the next header follows at once.
    for (const BlockLayout layout : kLayouts) {
        SCOPED_TRACE(layoutName(layout));
        BlockImageBuilder builder(layout);
        builder.block(0x1234, {});
        builder.block(0x5678, {});
        const std::size_t data = builder.block(0x2000, concat(filler(2), defectWords()));
        builder.end();
        expectFixedOnlyAt(builder.words(), layout, data + 2 + 33);
    }
}

TEST(BlockImageSearchTest, HeaderFieldsAsTheLayoutsDefineThem) {
    // The top 4 bits of the length are not part of it; in file layout the
    // length counts bytes and an odd one drops its last byte.
    struct Case {
        const char* name;
        BlockLayout layout;
        std::uint16_t lengthField;
    };
    const Case cases[] = {
        {"flash, top bits set", BlockLayout::Flash, 0xF000 | 72},
        {"file, top bits set", BlockLayout::File, 0x7000 | 144},
        {"file, odd byte count", BlockLayout::File, 145},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockImageBuilder builder(c.layout);
        const std::size_t data = builder.rawBlock(0x10, c.lengthField, concat(filler(2), defectWords()));
        builder.end();
        expectFixedOnlyAt(builder.words(), c.layout, data + 2 + 33);
    }
}

TEST(BlockImageSearchTest, ImagesWithoutAMatchAreLeftAlone) {
    // Code 0: searched to the terminator or the end without a match. A block
    // whose data reaches the end makes the image invalid.
    struct Case {
        const char* name;
        BlockLayout layout;
        std::vector<std::uint16_t> words;
        std::int32_t code;
    };
    std::vector<Case> cases;
    {
        BlockImageBuilder builder(BlockLayout::File);
        builder.block(0x10, filler(100));
        builder.end().trailing(defectWords());
        cases.push_back({"pattern after the terminating block", BlockLayout::File, builder.words(), 0});
    }
    {
        // The part in the next block's data differs after the wrong word.
        auto image = splitPatternImage(BlockLayout::Flash, 20);
        image.words[image.patchIndex + 1] ^= 0x0001;
        cases.push_back({"pattern broken in the second block", BlockLayout::Flash, image.words, 0});
    }
    {
        // A pattern cut by the end of the image: the candidate would run past it.
        const std::vector<std::uint16_t> defect = defectWords();
        BlockImageBuilder builder(BlockLayout::Flash);
        builder.block(0x10, concat(filler(3), std::vector<std::uint16_t>(defect.begin(), defect.end() - 1)));
        builder.trailing({0x0001});  // so that the block's data ends before the end
        cases.push_back({"pattern cut by the end, no terminator", BlockLayout::Flash, builder.words(), 0});
    }
    {
        const std::vector<std::uint16_t> defect = defectWords();
        BlockImageBuilder builder(BlockLayout::File);
        builder.block(0x10,
                      concat(filler(3), std::vector<std::uint16_t>(defect.begin(), defect.begin() + 2)));
        builder.end();
        cases.push_back({"two pattern words before the terminator", BlockLayout::File, builder.words(), 0});
    }
    cases.push_back({"shorter than one header", BlockLayout::Flash, {0x10, 0, 2, 0}, 0});
    cases.push_back({"empty image", BlockLayout::File, {}, 0});
    {
        // Empty blocks up to the end, without a terminator.
        BlockImageBuilder builder(BlockLayout::File);
        for (int block = 0; block < 5; ++block) {
            builder.block(0x4321, {});
        }
        builder.trailing({0x0001});
        cases.push_back({"only empty blocks", BlockLayout::File, builder.words(), 0});
    }
    {
        BlockImageBuilder builder(BlockLayout::Flash);
        builder.rawBlock(0x10, 200, filler(20));
        cases.push_back({"length past the end", BlockLayout::Flash, builder.words(), kBlockImageInvalid});
    }
    {
        // Data reaching exactly the last word leaves no room for a terminator.
        BlockImageBuilder builder(BlockLayout::File);
        builder.block(0x10, filler(20));
        cases.push_back({"data up to the last word", BlockLayout::File, builder.words(), kBlockImageInvalid});
    }
    {
        BlockImageBuilder builder(BlockLayout::File);
        builder.block(0x10, filler(20));
        builder.rawBlock(0, 0x0FFF, filler(4));
        cases.push_back(
            {"second block past the end, address 0", BlockLayout::File, builder.words(), kBlockImageInvalid});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> words = c.words;
        const auto result = searchBlockImage(words, c.layout);
        EXPECT_EQ(result.code, c.code);
        EXPECT_FALSE(result.found);
        EXPECT_FALSE(result.alreadyPatched);
        EXPECT_EQ(words, c.words);
    }
}

TEST(BlockImageSearchTest, DataEndingOneWordBeforeTheEndIsValid) {
    BlockImageBuilder builder(BlockLayout::Flash);
    builder.block(0x10, filler(20));
    builder.trailing({0x1234});  // a last word that no header covers
    std::vector<std::uint16_t> words = builder.words();
    EXPECT_EQ(searchBlockImage(words, BlockLayout::Flash).code, 0);
}

TEST(LinearSearchTest, ReportsTheWordToPatchAndChangesNothing) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> words;
        bool found;
        bool alreadyPatched;
        std::size_t patchIndex;
    };
    const std::vector<std::uint16_t> defect = defectWords();
    const Case cases[] = {
        {"defect after 10 words", concat(concat(filler(10), defect), filler(10)), true, false, 43},
        {"already patched", concat(filler(7), fixedWords()), true, true, 40},
        {"defect filling the array exactly", defect, true, false, 33},
        {"defect cut by the end", std::vector<std::uint16_t>(defect.begin(), defect.end() - 1), false, false,
         0},
        {"no defect", filler(300), false, false, 0},
        {"empty", {}, false, false, 0},
        {"first of two", concat(concat(defect, filler(1)), defect), true, false, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = searchLinear(c.words);
        EXPECT_EQ(result.found, c.found);
        EXPECT_EQ(result.alreadyPatched, c.alreadyPatched);
        if (c.found) {
            EXPECT_EQ(result.patchIndex, c.patchIndex);
        }
    }
}

TEST(LinearSearchTest, BlockHeadersAreNotSkipped) {
    // The loaded program has no blocks: a pattern split by a header is not one.
    const auto image = splitPatternImage(BlockLayout::Flash, 20);
    EXPECT_FALSE(searchLinear(image.words).found);
}

}  // namespace
