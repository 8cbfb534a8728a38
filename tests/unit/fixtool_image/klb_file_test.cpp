/*
 * Tests the KLB file reader and writer. parseKlbHeader checks a header held in memory against a
 * given file size. checkKlbHeader does the same on an open stream and leaves the stream at the
 * data, where readKlbDataWords and writeKlbDataWords then move little-endian words. klbDataWords
 * pulls the data out of a file held in memory. Header size depends on the version, versions from 6
 * up are refused, and a failed parse leaves dataWords at 0.
 */
#include "fixtool/klb_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "block_image_builder.h"
#include "temp_folder.h"

namespace {

using fixtool::kKlbBadHeader;
using fixtool::kKlbFileUnusable;
using fixtool::kKlbShortWrite;
using fixtool::KlbHeader;
using fixtool::testing::klbFile;
using fixtool::testing::putFile;
using fixtool::testing::TempFolder;

// Views the string's bytes without copying, so the string must outlive the span; each call here
// passes a named local or a case member.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Deleter so a File closes its stream on scope exit or reset; std::unique_ptr never calls it for a
// null pointer, so a failed fopen needs no special case.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

TEST(KlbHeaderTest, HeaderSizeFollowsTheVersion) {
    struct Case {
        std::uint16_t version;
        std::size_t headerBytes;
    };
    // Versions come in pairs sharing a header size: 0 and 1 take 10 bytes, 2 and 3 take 14, 4 and
    // 5 take 34.
    const Case cases[] = {{0, 10}, {1, 10}, {2, 14}, {3, 14}, {4, 34}, {5, 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        // 7 data bytes: 3 words, the odd byte dropped.
        const std::string file = klbFile(c.version, {}) + "1234567";
        KlbHeader header;
        // The real file size is passed, so dataWords comes from the bytes after the header: 7 / 2
        // = 3 whole words.
        ASSERT_EQ(fixtool::parseKlbHeader(bytesOf(file), file.size(), header), 0);
        EXPECT_EQ(header.version, c.version);
        EXPECT_EQ(header.headerBytes, c.headerBytes);
        EXPECT_EQ(header.dataWords, 3u);
    }
}

TEST(KlbHeaderTest, RejectsWhatIsNoKlbHeader) {
    // A valid version 4 file from which the corrupted cases below are derived.
    const std::string good = klbFile(4, {1, 2, 3});
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t fileSize;
    };
    // Changing one byte of the byte order mark, or one of the magic, is enough to refuse the
    // header.
    std::string badOrder = good;
    badOrder[1] = 'M';
    std::string badMagic = good;
    badMagic[5] = 'X';
    // Each case breaks one rule: a version above 5, a damaged mark or magic, fewer bytes than the
    // version's header needs, or nothing at all.
    const Case cases[] = {
        {"version 6", klbFile(6, {1, 2, 3}), 40},
        {"version 0xFFFF", klbFile(0xFFFF, {1, 2, 3}), 40},
        {"byte order mark", badOrder, good.size()},
        {"magic", badMagic, good.size()},
        {"fewer than 10 bytes", good.substr(0, 9), 9},
        {"nothing", "", 0},
        {"file cut inside a version 4 header", good.substr(0, 20), 20},
        {"file cut inside a version 2 header", klbFile(2, {}).substr(0, 12), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KlbHeader header;
        // A non-zero start proves the failed parse clears dataWords instead of leaving it
        // unchanged.
        header.dataWords = 99;
        EXPECT_EQ(fixtool::parseKlbHeader(bytesOf(c.bytes), c.fileSize, header), kKlbBadHeader);
        EXPECT_EQ(header.dataWords, 0u);
    }
}

class KlbFileTest : public testing::Test {
  protected:
    // Writes the bytes to a fresh image.klb and opens it for both reading and writing, which the
    // in-place write test needs; a null File means the open failed.
    File open(const std::string& bytes) {
        const auto path = folder.path() / "image.klb";
        putFile(path, bytes);
        return File(std::fopen(path.c_str(), "r+b"));
    }

    TempFolder folder;
};

TEST_F(KlbFileTest, CheckLeavesTheFileAtTheDataStart) {
    // One version from each header size, so the stream position is checked at 10, 14 and 34 bytes.
    for (const std::uint16_t version : {0, 2, 5}) {
        SCOPED_TRACE(testing::Message() << "version " << version);
        File file = open(klbFile(version, {0x0201, 0x0403}));
        ASSERT_TRUE(file);
        KlbHeader header;
        ASSERT_EQ(fixtool::checkKlbHeader(file.get(), header), 0);
        EXPECT_EQ(header.dataWords, 2u);
        // The stream must sit exactly at the first data word, so readKlbDataWords can follow
        // without seeking.
        EXPECT_EQ(std::ftell(file.get()), static_cast<long>(header.headerBytes));
        std::vector<std::uint16_t> words;
        ASSERT_EQ(fixtool::readKlbDataWords(file.get(), header.dataWords, words), 0);
        EXPECT_EQ(words, (std::vector<std::uint16_t>{0x0201, 0x0403}));
    }
}

TEST_F(KlbFileTest, CheckFailures) {
    KlbHeader header;
    // A null stream is reported as an unusable file, a different code from a bad header.
    EXPECT_EQ(fixtool::checkKlbHeader(nullptr, header), kKlbFileUnusable);
    for (const std::string& bytes :
         {std::string(), std::string("IIKLN"), klbFile(6, {1}), klbFile(4, {}).substr(0, 30)}) {
        SCOPED_TRACE(testing::Message() << bytes.size() << " bytes");
        File file = open(bytes);
        ASSERT_TRUE(file);
        EXPECT_EQ(fixtool::checkKlbHeader(file.get(), header), kKlbBadHeader);
    }
}

TEST_F(KlbFileTest, ShortReadOfTheData) {
    File file = open(klbFile(0, {1, 2, 3}));
    KlbHeader header;
    ASSERT_EQ(fixtool::checkKlbHeader(file.get(), header), 0);
    std::vector<std::uint16_t> words;
    // Asking for one word more than the header counted is reported as a bad header.
    EXPECT_EQ(fixtool::readKlbDataWords(file.get(), header.dataWords + 1, words), kKlbBadHeader);
}

TEST_F(KlbFileTest, WritesLittleEndianWordsInPlace) {
    File file = open(klbFile(2, {0x1111, 0x2222, 0x3333}));
    KlbHeader header;
    ASSERT_EQ(fixtool::checkKlbHeader(file.get(), header), 0);
    const std::vector<std::uint16_t> words = {0xA1B2, 0xC3D4, 0xE5F6};
    // The write starts where checkKlbHeader left the stream, so the new words replace the old data
    // and the header bytes stay as they were.
    ASSERT_EQ(fixtool::writeKlbDataWords(file.get(), words), 0);
    // Closing the stream flushes buffered bytes before the file is read back from disk.
    file.reset();
    EXPECT_EQ(fixtool::testing::fileBytes(folder.path() / "image.klb"), klbFile(2, words));
}

TEST(KlbWriteTest, FailedWriteIsAShortWrite) {
    // Every write to this device fails with "no space".
    File full(std::fopen("/dev/full", "r+b"));
    if (!full) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    const std::vector<std::uint16_t> words(4096, 0x1234);  // more than the stream buffers
    EXPECT_EQ(fixtool::writeKlbDataWords(full.get(), words), kKlbShortWrite);
    // A null stream also counts as a short write.
    EXPECT_EQ(fixtool::writeKlbDataWords(nullptr, words), kKlbShortWrite);
}

TEST(KlbDataWordsTest, DataOfAFileInMemory) {
    // The trailing 'Z' is a lone byte after two data words and is dropped.
    const std::string file = klbFile(4, {0x0102, 0xFFFE}) + "Z";
    KlbHeader header;
    ASSERT_EQ(fixtool::parseKlbHeader(bytesOf(file), file.size(), header), 0);
    EXPECT_EQ(fixtool::klbDataWords(bytesOf(file), header), (std::vector<std::uint16_t>{0x0102, 0xFFFE}));
    // A header that promises more than the bytes hold gives only what is there.
    header.dataWords = 10;
    EXPECT_EQ(fixtool::klbDataWords(bytesOf(file), header).size(), 2u);
}

}  // namespace
