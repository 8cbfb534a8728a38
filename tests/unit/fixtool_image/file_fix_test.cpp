/*
 * Runs FileFix on KLB files placed in a temporary install folder and checks its return code, the
 * exact log lines, the messages shown for files that were not fixed, and the file bytes
 * afterwards. FileFixTest opens a ToolLog in a logs folder with a fixed clock, so every line
 * carries the same prefix, and run() clears the recorders before each call. The tests show that
 * FileFix processes DADspDAB4k.klb and then Klc54prg.klb in the folder of the chosen path, not the
 * chosen file itself, and returns the last file's code. UnprivilegedScope makes the read-only test
 * meaningful under root.
 */
#include "fixtool/file_fix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "block_image_builder.h"
#include "fixtool/klb_file.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using fixtool::BlockLayout;
using fixtool::testing::BlockImageBuilder;
using fixtool::testing::defectWords;
using fixtool::testing::fileBytes;
using fixtool::testing::filler;
using fixtool::testing::klbFile;
using fixtool::testing::klbHeaderBytes;
using fixtool::testing::putFile;
using fixtool::testing::splitPatternImage;
using fixtool::testing::TempFolder;
using Lines = std::vector<std::string>;

class FixedClock : public fixtool::WallClock {
  public:
    // A constant time makes every log line start with kPrefix.
    fixtool::LocalDateTime now() const override { return {2013, 2, 3, 14, 5, 9, 42}; }
};

class RecordingSink : public fixtool::LogSink {
  public:
    void clearLines() override { lines.clear(); }
    void appendLine(std::string_view line) override { lines.emplace_back(line); }
    void showLastLine() override {}

    Lines lines;
};

class RecordingMessages : public fixtool::MessageDisplay {
  public:
    void showMessage(std::string_view text) override { shown.emplace_back(text); }

    std::vector<std::string> shown;
};

// The prefix ToolLog writes for FixedClock's time; changing either one breaks every expected line
// below.
const std::string kPrefix = "2013.02.03 14:05:09.042: ";
const std::string kStartLine = kPrefix + "Trying to fix the affected files!";
const std::string kNotFoundLine = kPrefix + "Pattern not found! Maybe the software is too new or too old!";
const std::string kWritingLine = kPrefix + "Pattern found! Trying to write the file!";
const std::string kFixedLine = kPrefix + "File fixed!";
const std::string kAlreadyFixedLine = kPrefix + "File was already fixed!";

std::string fixingLine(const std::string& name) {
    return kPrefix + "Fixing " + name + "!";
}

// What a fixed file must be: the original with the fixed word at one word of
// the image.
std::string withFixedWordAt(std::string bytes, std::size_t byteOffset) {
    // Writes the two bytes low byte first, as klbFile lays out words; at() throws if the offset
    // lies past the end of the file.
    bytes.at(byteOffset) = static_cast<char>(0x95);
    bytes.at(byteOffset + 1) = static_cast<char>(0xF4);
    return bytes;
}

class FileFixTest : public testing::Test {
  protected:
    // The logs folder must exist before startToolLog, because the log's folder callback names it;
    // the log must also be open, or the line checks would test nothing.
    void SetUp() override {
        fs::create_directory(install);
        fs::create_directory(logs);
        log.startToolLog(sink);
        ASSERT_TRUE(log.fileOpen());
    }
    void TearDown() override { log.closeToolLog(); }

    fs::path put(const std::string& name, const std::string& bytes) {
        putFile(install / name, bytes);
        return install / name;
    }

    // FileFix as the dialog starts it: with a file the user chose in the
    // installation folder; the log lines it wrote from here on.
    std::int32_t run(const std::string& chosen = "Klc54prg.klb") {
        // Clearing both recorders leaves only this call's output, since the log writes a line when
        // it starts.
        sink.lines.clear();
        messages.shown.clear();
        return fixtool::FileFix((install / chosen).string(), log, messages);
    }

    std::string notFixedMessage(const fs::path& path) const {
        return "The following file could not be fixed:\n" + path.string() +
               "\nHowever, for measurement operation this step is not necessary but recommended.";
    }

    TempFolder folder;
    fs::path install = folder.path() / "install";
    fs::path logs = folder.path() / "logs";
    FixedClock clock;
    RecordingSink sink;
    RecordingMessages messages;
    // Declared after clock and logs, so both are built before the log that uses them; the callback
    // reads logs each time it is called.
    fixtool::ToolLog log{clock, [this] { return std::optional<std::string>(logs.string()); }};
};

TEST_F(FileFixTest, FixesTheStoredFixtureInPlace) {
    // A folder holding only this file: only it is processed. The fixture's
    // README tells where its wrong word lies.
    const std::string original = fileBytes(fs::path(KVT_FIXTURES_DIR) / "klb" / "Klc54prg_v4_split.klb");
    // Guards the fixture: if the file changed size, the offset 122 below would point at the wrong
    // bytes.
    ASSERT_EQ(original.size(), 209u);
    const fs::path path = put("Klc54prg.klb", original);

    EXPECT_EQ(run(), 0);

    EXPECT_EQ(sink.lines, (Lines{kStartLine, "", fixingLine("Klc54prg.klb"), kWritingLine, kFixedLine, ""}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(fileBytes(path), withFixedWordAt(original, 122));
}

TEST_F(FileFixTest, FixesThePatternWhereverItLies) {
    struct Case {
        const char* name;
        std::uint16_t version;
        std::vector<std::uint16_t> image;
        std::size_t patchIndex;  // word of the image that gets the fix
    };
    std::vector<Case> cases;
    // Versions follow inFirst % 6: 2, 33 and 70 give versions 2, 3 and 4, so 14-, 14- and 34-byte
    // headers are all covered.
    for (const std::size_t inFirst : {2, 33, 70}) {
        const auto split = splitPatternImage(BlockLayout::File, inFirst);
        cases.push_back({"split", static_cast<std::uint16_t>(inFirst % 6), split.words, split.patchIndex});
    }
    {
        BlockImageBuilder builder(BlockLayout::File);
        // An empty block with a non-zero address before the data must not stop the search.
        builder.block(0x00123456, {});
        const std::size_t data =
            builder.block(0x00123456, fixtool::testing::concat(filler(9), defectWords()));
        builder.end();
        cases.push_back({"after an empty block", 5, builder.words(), data + 9 + 33});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", version " << c.version << ", word " << c.patchIndex);
        const std::string original = klbFile(c.version, c.image);
        const fs::path path = put("Klc54prg.klb", original);

        EXPECT_EQ(run(), 0);

        EXPECT_EQ(sink.lines,
                  (Lines{kStartLine, "", fixingLine("Klc54prg.klb"), kWritingLine, kFixedLine, ""}));
        // The byte offset is the header size plus two bytes per word: version 4 with patch word 41
        // gives 34 + 82 = 116.
        EXPECT_EQ(fileBytes(path), withFixedWordAt(original, klbHeaderBytes(c.version) + 2 * c.patchIndex));
    }
}

TEST_F(FileFixTest, SecondRunFindsTheFileFixedAndChangesNothing) {
    const fs::path path = put("Klc54prg.klb", klbFile(3, splitPatternImage(BlockLayout::File, 1).words));
    ASSERT_EQ(run(), 0);
    const std::string fixedOnce = fileBytes(path);

    EXPECT_EQ(run(), 0);

    // A second run logs "already fixed" instead of "writing", shows no message, and leaves the
    // bytes as the first run wrote them.
    EXPECT_EQ(sink.lines, (Lines{kStartLine, "", fixingLine("Klc54prg.klb"), kAlreadyFixedLine, ""}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(fileBytes(path), fixedOnce);
}

TEST_F(FileFixTest, FilesThatCannotBeReadOrSearchedAreReportedAndLeftAlone) {
    const std::string good = klbFile(4, splitPatternImage(BlockLayout::File, 10).words);
    BlockImageBuilder pastTheEnd(BlockLayout::File);
    // The length field claims 400 bytes (200 words) while only 20 words follow and no terminator
    // comes, so the block runs past the end of the file.
    pastTheEnd.rawBlock(0x10, 2 * 200, filler(20));
    struct Case {
        const char* name;
        std::string bytes;
        std::string line;
        std::int32_t code;
    };
    // A version above 5, a file cut within the magic and version bytes or within the header, an
    // empty file, and a wrong magic all fail to read with -71; the overlong block reads but cannot
    // be fixed, with -5.
    const Case cases[] = {
        {"version 6", klbFile(6, splitPatternImage(BlockLayout::File, 10).words),
         "File could not be read: -71!", -71},
        {"cut before the version", good.substr(0, 7), "File could not be read: -71!", -71},
        {"empty file", "", "File could not be read: -71!", -71},
        {"cut inside a version 4 header", good.substr(0, 21), "File could not be read: -71!", -71},
        {"wrong magic", "IIKLNX" + good.substr(6), "File could not be read: -71!", -71},
        {"block running past the end", klbFile(1, pastTheEnd.words()), "File could not be fixed: -5!", -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = put("Klc54prg.klb", c.bytes);

        EXPECT_EQ(run(), c.code);

        EXPECT_EQ(sink.lines, (Lines{kStartLine, "", fixingLine("Klc54prg.klb"), kPrefix + c.line, ""}));
        EXPECT_EQ(messages.shown, std::vector<std::string>{notFixedMessage(path)});
        // A file that could not be read or fixed keeps every byte, and its path appears in the
        // message.
        EXPECT_EQ(fileBytes(path), c.bytes);
    }
}

TEST_F(FileFixTest, FilesWithoutThePatternAreHandledWithoutAMessage) {
    BlockImageBuilder noPattern(BlockLayout::File);
    noPattern.block(0x10, filler(300));
    noPattern.end();
    // Lengths of 0 with a non-zero address, up to the end, no terminator.
    BlockImageBuilder emptyBlocks(BlockLayout::File);
    for (int block = 0; block < 4; ++block) {
        emptyBlocks.block(0x8000 + block, {});
    }
    // One word after four empty blocks: the search must reach the end of the file without a
    // terminator and without failing.
    emptyBlocks.trailing({0x0001});
    struct Case {
        const char* name;
        std::string bytes;
    };
    // None of these files holds the pattern, so each logs "not found", returns 0, shows no message
    // and keeps its bytes, even with no data or one odd byte after the header.
    const Case cases[] = {
        {"other program", klbFile(5, noPattern.words())},
        {"only empty blocks", klbFile(0, emptyBlocks.words())},
        {"no data", klbFile(2, {})},
        {"header and one odd byte", klbFile(4, {}) + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = put("Klc54prg.klb", c.bytes);

        EXPECT_EQ(run(), 0);

        EXPECT_EQ(sink.lines, (Lines{kStartLine, "", fixingLine("Klc54prg.klb"), kNotFoundLine, ""}));
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(fileBytes(path), c.bytes);
    }
}

// Opening a file that the user may not write must fail even for a test run
// by root, who may write any file: the fix runs under another user then.
class UnprivilegedScope {
  public:
    UnprivilegedScope() {
        // Only root switches; switched_ records whether the switch worked, so the destructor
        // restores root only then.
        if (::geteuid() == 0) {
            switched_ = ::seteuid(kNobody) == 0;
        }
    }
    ~UnprivilegedScope() {
        if (switched_) {
            (void)::seteuid(0);
        }
    }
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

    // Checks the effective uid itself, so a failed switch is caught by the ASSERT in the test.
    bool unprivileged() const { return ::geteuid() != 0; }

  private:
    static constexpr uid_t kNobody = 65534;
    bool switched_ = false;
};

TEST_F(FileFixTest, ReadOnlyFileIsReportedAndLeftAlone) {
    const std::string original = klbFile(4, splitPatternImage(BlockLayout::File, 50).words);
    const fs::path path = put("Klc54prg.klb", original);
    // Read-only for everyone, and both folders stay writable only for their owner, so the
    // unprivileged user can neither write the file nor replace it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto readableFolder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(folder.path(), readableFolder);
    fs::permissions(install, readableFolder);

    std::int32_t code = 0;
    {
        // The scope ends before the checks, so root rights are back even when the ASSERT leaves
        // the test early.
        UnprivilegedScope scope;
        ASSERT_TRUE(scope.unprivileged()) << "cannot drop root rights for this test";
        code = run();
    }

    // An open failure returns -70 and logs the read-only hint instead of a read or fix error.
    EXPECT_EQ(code, -70);
    EXPECT_EQ(sink.lines,
              (Lines{kStartLine, "", fixingLine("Klc54prg.klb"),
                     kPrefix + "File could not be opened! Maybe the directory is read only!", ""}));
    EXPECT_EQ(messages.shown, std::vector<std::string>{notFixedMessage(path)});
    EXPECT_EQ(fileBytes(path), original);
}

TEST_F(FileFixTest, BothFilesInTheirOrderTheLastCodeReturned) {
    BlockImageBuilder noPattern(BlockLayout::File);
    noPattern.block(0x10, filler(80));
    noPattern.end();
    // Version 6 makes this file unreadable, while DADspDAB4k.klb reads but holds no pattern.
    const fs::path second = put("Klc54prg.klb", klbFile(6, {}));
    put("DADspDAB4k.klb", klbFile(1, noPattern.words()));
    put("chosen.KLB", "any file");

    // chosen.KLB is never processed; the result is -71 from the last file processed, even though
    // the first one returned 0.
    EXPECT_EQ(run("chosen.KLB"), -71);

    EXPECT_EQ(sink.lines, (Lines{kStartLine, "", fixingLine("DADspDAB4k.klb"), kNotFoundLine, "",
                                 fixingLine("Klc54prg.klb"), kPrefix + "File could not be read: -71!", ""}));
    EXPECT_EQ(messages.shown, std::vector<std::string>{notFixedMessage(second)});
}

TEST_F(FileFixTest, AbsentFilesAndFoldersAreSkippedSilently) {
    // A folder with the same name as a known file counts as absent: no line and no message, only
    // the start lines.
    fs::create_directory(install / "DADspDAB4k.klb");

    EXPECT_EQ(run("DADspDAB4k.klb"), 0);

    EXPECT_EQ(sink.lines, (Lines{kStartLine, ""}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(FileFixTest, PathWithoutFolderNamesAFileInTheCurrentFolder) {
    const std::string original = klbFile(0, splitPatternImage(BlockLayout::File, 70).words);
    const fs::path path = put("Klc54prg.klb", original);
    const fs::path before = fs::current_path();
    // A bare file name is resolved against the current folder; the previous folder is restored
    // right after the call, so later tests do not run in install.
    fs::current_path(install);

    const std::int32_t code = fixtool::FileFix("Klc54prg.klb", log, messages);
    fs::current_path(before);

    EXPECT_EQ(code, 0);
    // Only checks that the file changed; the exact bytes written are checked in
    // FixesThePatternWhereverItLies.
    EXPECT_NE(fileBytes(path), original);
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
