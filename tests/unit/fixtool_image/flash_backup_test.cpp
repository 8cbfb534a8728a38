// The flash backup file: written whole and never over another one, read back
// only when it is exactly one program sector holding an image the tool knows.
#include "fixtool/flash_backup.h"

#include <gtest/gtest.h>

#include "block_image_builder.h"
#include "fixtool/pattern_search.h"
#include "temp_folder.h"

namespace fixtool::testing {
namespace {

// A sector holding the defect in its first block, the rest erased.
std::vector<std::uint16_t> defectiveSector() {
    // Seventy words in the first block keep the whole pattern inside one block, so the sector
    // starts with an intact defect; resize below would cut an image longer than one program
    // sector.
    std::vector<std::uint16_t> sector = splitPatternImage(BlockLayout::Flash, 70).words;
    // Padding with 0xFFFF fills the rest as erased flash and makes the vector exactly
    // kProgramImageWords long, the only size readFlashBackup accepts.
    sector.resize(kProgramImageWords, 0xFFFF);
    return sector;
}

// Low byte first, so the word 0x1234 becomes the bytes 0x34 then 0x12: the little-endian form the
// backup file must hold byte for byte.
std::string bytesOf(const std::vector<std::uint16_t>& words) {
    std::string bytes;
    for (const std::uint16_t word : words) {
        bytes.push_back(static_cast<char>(word & 0xFF));
        bytes.push_back(static_cast<char>(word >> 8));
    }
    return bytes;
}

TEST(FlashBackup, IsWrittenAsLittleEndianWordsAndNeverReplacesAFile) {
    TempFolder folder;
    const std::vector<std::uint16_t> sector = defectiveSector();
    std::string first;
    std::string second;
    // Both writes use one name; the out-parameter receives the path actually written, and the
    // second write must choose a new name instead of replacing the first file.
    ASSERT_EQ(writeFlashBackup(folder.path().string(), "KVT-FIX1_x_flash.bin", sector, first), 0);
    ASSERT_EQ(writeFlashBackup(folder.path().string(), "KVT-FIX1_x_flash.bin", sector, second), 0);
    EXPECT_EQ(first, (folder.path() / "KVT-FIX1_x_flash.bin").string());
    // A clash is resolved by inserting "-2" before the extension, so the first file keeps its
    // bytes.
    EXPECT_EQ(second, (folder.path() / "KVT-FIX1_x_flash-2.bin").string());
    EXPECT_EQ(fileBytes(first), bytesOf(sector));

    // false means no force: the sector must hold an image the tool knows, which the unpatched
    // defect does.
    const FlashBackup read = readFlashBackup(first, false);
    EXPECT_EQ(read.code, 0) << read.problem;
    EXPECT_EQ(read.words, sector);

    std::string none;
    // A folder that does not exist gives kBackupFileUnusable, and the out-parameter is left empty
    // since nothing was written.
    EXPECT_EQ(writeFlashBackup((folder.path() / "missing").string(), "x.bin", sector, none),
              kBackupFileUnusable);
    EXPECT_TRUE(none.empty());
}

TEST(FlashBackup, FilesThatAreNotOneKnownSectorAreRefused) {
    TempFolder folder;
    const std::string sector = bytesOf(defectiveSector());
    std::vector<std::uint16_t> patched = defectiveSector();
    // searchBlockImage patches the vector in place, so patched now holds the fixed word; both the
    // defect and the fixed program must count as known images.
    ASSERT_TRUE(searchBlockImage(patched, BlockLayout::Flash).found);  // patched in place
    std::vector<std::uint16_t> foreign(kProgramImageWords, 0xFFFF);
    foreign[0] = foreign[1] = foreign[2] = foreign[3] = 0;  // an empty image
    struct Case {
        const char* name;
        std::string bytes;
        bool force;
        std::int32_t code;
    };
    // Force only waives the known-image check: a wrong size is refused even when forced, while the
    // foreign image passes only with force.
    const std::vector<Case> cases = {
        {"the defect", sector, false, 0},
        {"the fixed program", bytesOf(patched), false, 0},
        {"empty", "", false, kBackupFileInvalid},
        {"one byte short", sector.substr(1), false, kBackupFileInvalid},
        {"one byte more", sector + '\0', false, kBackupFileInvalid},
        {"one byte more, forced", sector + '\0', true, kBackupFileInvalid},
        {"no known image", bytesOf(foreign), false, kBackupFileInvalid},
        {"no known image, forced", bytesOf(foreign), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.path() / "backup.bin";
        // Every case rewrites the same file with truncation, so no case can see bytes left by an
        // earlier one.
        putFile(path, c.bytes);
        const FlashBackup read = readFlashBackup(path.string(), c.force);
        EXPECT_EQ(read.code, c.code);
        // A problem text appears exactly when the read fails, and a failed read returns no words
        // at all.
        EXPECT_EQ(read.problem.empty(), c.code == 0) << read.problem;
        EXPECT_EQ(read.words.size(), c.code == 0 ? kProgramImageWords : 0u);
    }
    // A missing file is unusable rather than invalid, even with force.
    const FlashBackup missing = readFlashBackup((folder.path() / "nothing.bin").string(), true);
    EXPECT_EQ(missing.code, kBackupFileUnusable);
    // Reading the folder itself as a file must fail; only a non-zero code is required, not a
    // particular one.
    const FlashBackup folderItself = readFlashBackup(folder.path().string(), true);
    EXPECT_NE(folderItself.code, 0);
}

}  // namespace
}  // namespace fixtool::testing
