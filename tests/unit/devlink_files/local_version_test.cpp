// The version of a program file on the PC: the pattern of its kind in 16-bit
// characters, then the 32-bit version; found wherever it lies relative to the
// 2048-byte blocks in which the file is read.
#include <gtest/gtest.h>
#include <kltcp20_status.h>

#include <string>

#include "files/local_version.h"
#include "temp_folder.h"

namespace kltcp {
namespace {

using testing::TempFolder;

// Each byte is followed by a zero byte, which gives 16-bit little-endian characters for ASCII
// text, so "KLIFPC1 " becomes 16 bytes.
std::string wide(const std::string& text) {
    std::string out;
    for (char c : text) out += std::string{c, '\0'};
    return out;
}

// Lowest byte first: 0x01020304 becomes the bytes 04 03 02 01.
std::string littleEndian(std::uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

// A program file with `pattern` and `version` at `offset` in filler bytes.
std::string programFile(std::size_t offset, const std::string& pattern, std::uint32_t version,
                        std::size_t size = 6000) {
    std::string file(size, '\0');
    // The filler is letters only, with no zero bytes, so a 16-bit pattern cannot turn up in it by
    // accident.
    for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<char>('a' + i % 23);
    // 16 pattern bytes plus 4 version bytes make the 20 replaced bytes; when offset + 20 passes
    // `size`, the string grows so that the version is still whole.
    file.replace(offset, 20, wide(pattern) + littleEndian(version));
    return file.substr(0, std::max(size, offset + 20));
}

class LocalVersion : public ::testing::Test {
  protected:
    // Each call overwrites the same file "program", so one fixture can run many cases in turn.
    std::int32_t versionOf(const std::string& contents, std::uint16_t kind, std::uint32_t& version) {
        testing::writeFile(folder.file("program"), contents);
        return localFileVersion(kind, folder.file("program").c_str(), version);
    }
    TempFolder folder;
};

TEST_F(LocalVersion, FindsThePatternAtEveryPlaceAroundABlockBorder) {
    // Offsets 2024 to 2052 move the 20 bytes from ending before the first border at 2048, across
    // every split of the pattern and version, to starting just past the border.
    for (std::size_t offset = 2048 - 24; offset <= 2048 + 4; ++offset) {
        std::uint32_t version = 0;
        ASSERT_EQ(versionOf(programFile(offset, "KLIFPC1 ", 0x01020304), 4, version), KLTCP_OK) << offset;
        EXPECT_EQ(version, 0x01020304u) << offset;
    }
    std::uint32_t version = 0;
    // Offset 4086 makes the pattern cross the second border at 4096, and kind 7 looks for a
    // different pattern than kind 4.
    ASSERT_EQ(versionOf(programFile(4096 - 10, "ZORF    ", 77), 7, version), KLTCP_OK);
    EXPECT_EQ(version, 77u);
}

TEST_F(LocalVersion, TakesTheFirstMatch) {
    std::string file = programFile(100, "KLIFPC1 ", 5);
    // A second match at 3000 lies in the second block, and the one at 100 in the first block still
    // wins.
    file.replace(3000, 20, wide("KLIFPC1 ") + littleEndian(6));
    std::uint32_t version = 0;
    ASSERT_EQ(versionOf(file, 4, version), KLTCP_OK);
    EXPECT_EQ(version, 5u);
}

TEST_F(LocalVersion, FindsAPatternThatEndsTheFile) {
    std::uint32_t version = 0;
    // With a 4096-byte file and offset 4076, the version's last byte is the file's last byte and
    // the second block is exactly full.
    ASSERT_EQ(versionOf(programFile(4076, "ZORF    ", 9, 4096), 10, version), KLTCP_OK);
    EXPECT_EQ(version, 9u);
}

TEST_F(LocalVersion, FailsWithoutAUsableVersion) {
    struct Case {
        const char* name;
        std::string contents;
        std::uint16_t kind;
        std::int32_t status;
    };
    // A version of 0 counts as not found; cutting at 18 bytes leaves the 16 pattern bytes but only
    // 2 of the 4 version bytes; kinds 3 and 11 are refused before the file is searched.
    const Case cases[] = {
        {"version 0", programFile(10, "KLIFPC1 ", 0), 4, KLTCP_ERR_NOTFOUND},
        {"pattern of the other kind", programFile(10, "ZORF    ", 3), 4, KLTCP_ERR_NOTFOUND},
        {"pattern without its version", programFile(0, "KLIFPC1 ", 3).substr(0, 18), 4, KLTCP_ERR_NOTFOUND},
        {"pattern in 8-bit characters", std::string("KLIFPC1 \x05\0\0\0", 12), 4, KLTCP_ERR_NOTFOUND},
        {"empty file", "", 5, KLTCP_ERR_NOTFOUND},
        {"kind 3", programFile(10, "KLIFPC1 ", 3), 3, KLTCP_ERR_RANGE},
        {"kind 11", programFile(10, "ZORF    ", 3), 11, KLTCP_ERR_RANGE},
    };
    for (const Case& c : cases) {
        // The start value 12345 shows whether the call resets the version to 0 on failure; after a
        // range error the version is not checked.
        std::uint32_t version = 12345;
        EXPECT_EQ(versionOf(c.contents, c.kind, version), c.status) << c.name;
        if (c.status != KLTCP_ERR_RANGE) {
            EXPECT_EQ(version, 0u) << c.name;
        }
    }
}

TEST_F(LocalVersion, CannotOpenMissingFilesOrFolders) {
    std::uint32_t version = 1;
    // The out version is reset to 0 even when the file cannot be opened.
    EXPECT_EQ(localFileVersion(4, folder.file("missing").c_str(), version), KLTCP_ERR_FILEOPEN);
    EXPECT_EQ(version, 0u);
    // Naming a folder instead of a file also fails as an open error.
    EXPECT_EQ(localFileVersion(4, folder.path().c_str(), version), KLTCP_ERR_FILEOPEN);
}

}  // namespace
}  // namespace kltcp
