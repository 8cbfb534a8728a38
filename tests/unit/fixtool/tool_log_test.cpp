/*
 * Tests ToolLog against a fixed wall clock and a recording sink, with a fresh temporary folder for
 * each test. Each test starts the log on the sink, writes messages, and then compares the sink's
 * lines with the file's bytes. The sink gets lines without line breaks, cut to 999 characters. The
 * file gets the whole text with CRLF breaks, under a name built from the time to the second. Other
 * tests cover a file replaced in the same second, a file already held by another ToolLog,
 * reopening after close, and a parameterised suite in which no file can be opened but messages
 * still reach the sink.
 */
#include "fixtool/tool_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtool/log_format.h"

namespace {

namespace fs = std::filesystem;
using fixtool::LocalDateTime;
using fixtool::ToolLog;

class FixedClock : public fixtool::WallClock {
  public:
    // The seventh field is the milliseconds, which show up as ".042" in kPrefix but not in the
    // file name.
    LocalDateTime time{2013, 2, 3, 14, 5, 9, 42};
    LocalDateTime now() const override { return time; }
};

class RecordingSink : public fixtool::LogSink {
  public:
    std::vector<std::string> lines;
    // Counts how often the log cleared this sink, so tests can tell whether a later start cleared
    // it again.
    int clears = 0;
    int shows = 0;

    void clearLines() override {
        lines.clear();
        ++clears;
    }
    void appendLine(std::string_view line) override { lines.emplace_back(line); }
    void showLastLine() override { ++shows; }
};

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The line prefix ToolLog writes for FixedClock's default time; sink lines and file text must
// begin with it exactly.
const std::string kPrefix = "2013.02.03 14:05:09.042: ";

class ToolLogTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "fixtool-log-XXXXXX").string();
        // mkdtemp fills in the XXXXXX part of the pattern in place. A failed ASSERT in SetUp ends
        // the test before any log is started.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // Closes the file before the folder is removed, so the removal does not meet a file still
        // held open.
        log.closeToolLog();
        fs::remove_all(folder);
    }

    fs::path fileAt(const LocalDateTime& time) const { return folder / fixtool::logFileName(time); }

    fs::path folder;
    FixedClock clock;
    RecordingSink sink;
    // Declared after folder, and the lambda reads folder only when the log asks for it, so the
    // path it returns is the one SetUp set.
    ToolLog log{clock, [this] { return std::optional<std::string>(folder.string()); }};
};

TEST_F(ToolLogTest, OpensTheFileNamedAfterTheTimeAndWritesCrLf) {
    // The leftover line shows that the first start clears the sink before anything is logged.
    sink.lines = {"left over"};
    log.startToolLog(sink);
    EXPECT_EQ(sink.clears, 1);
    EXPECT_TRUE(sink.lines.empty());
    ASSERT_TRUE(log.fileOpen());
    EXPECT_EQ(fs::path(log.filePath()), folder / "Fixwell_2013-02-03_14-05-09.log");

    // The trailing "\n" ends the line. The sink stores the line without it, and the file gets
    // "\r\n" in its place.
    log.beginMessage().append("Network failed: ").appendFormat("%i!\n", -3265).write();
    EXPECT_EQ(sink.lines, std::vector<std::string>{kPrefix + "Network failed: -3265!"});
    EXPECT_EQ(sink.shows, 1);
    EXPECT_EQ(readFile(log.filePath()), kPrefix + "Network failed: -3265!\r\n");
}

TEST_F(ToolLogTest, SeparatorGivesOneEmptyLineAndOneLineBreak) {
    log.startToolLog(sink);
    // A lone break yields one empty sink line with no prefix, and a bare CRLF in the file.
    log.logMessage("\n");
    EXPECT_EQ(sink.lines, std::vector<std::string>{""});
    EXPECT_EQ(readFile(log.filePath()), "\r\n");
}

TEST_F(ToolLogTest, InnerBreakWithoutFinalBreakGivesTwoLines) {
    log.startToolLog(sink);
    log.logMessage("first\nsecond");
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"first", "second"}));
    // The text after the last break still reaches the sink, but the file ends without a CRLF.
    EXPECT_EQ(readFile(log.filePath()), "first\r\nsecond");
}

TEST_F(ToolLogTest, SummaryGivesItsLineAndAnEmptyLine) {
    log.startToolLog(sink);
    log.beginMessage().appendFormat("pass: %i, fail: %i!\n\n", 2, 1).write();
    EXPECT_EQ(sink.lines, (std::vector<std::string>{kPrefix + "pass: 2, fail: 1!", ""}));
    EXPECT_EQ(readFile(log.filePath()), kPrefix + "pass: 2, fail: 1!\r\n\r\n");
}

TEST_F(ToolLogTest, LongMessageIsWholeInTheFileButCutInTheSink) {
    log.startToolLog(sink);
    const std::string text = std::string(1500, 'x') + "\n";
    log.logMessage(text);
    // 1500 characters go to the file unchanged, while the sink line is cut to 999.
    EXPECT_EQ(sink.lines, std::vector<std::string>{std::string(999, 'x')});
    EXPECT_EQ(readFile(log.filePath()), std::string(1500, 'x') + "\r\n");
}

TEST_F(ToolLogTest, TwoFilesInTheSameSecondReplaceEachOther) {
    log.startToolLog(sink);
    log.logMessage("first run\n");
    const std::string firstPath = log.filePath();
    log.closeToolLog();

    log.startToolLog(sink);
    log.logMessage("second\n");
    // File names carry only the seconds, so the second start in the same second opens the same
    // path and truncates it.
    EXPECT_EQ(log.filePath(), firstPath);
    EXPECT_EQ(readFile(firstPath), "second\r\n");
}

TEST_F(ToolLogTest, FileHeldByAnotherWriterIsLeftAlone) {
    log.startToolLog(sink);
    log.logMessage("first tool\n");

    RecordingSink otherSink;
    ToolLog other{clock, [this] { return std::optional<std::string>(folder.string()); }};
    // The second ToolLog uses the same clock and folder, so it aims at the file the first log
    // still holds. It reports the failure on its own sink and leaves the file untouched.
    other.startToolLog(otherSink);
    EXPECT_FALSE(other.fileOpen());
    EXPECT_EQ(
        otherSink.lines,
        std::vector<std::string>{kPrefix + "Logfile could not be opened! Maybe the directory is read only."});
    EXPECT_EQ(readFile(log.filePath()), "first tool\r\n");
}

TEST_F(ToolLogTest, NewFileAfterCloseWhileTheSinkKeepsItsLines) {
    log.startToolLog(sink);
    log.logMessage("remote fix\n");
    log.closeToolLog();
    EXPECT_FALSE(log.fileOpen());

    clock.time.minute = 6;
    RecordingSink otherSink;
    log.startToolLog(otherSink);
    log.logMessage("search\n");

    EXPECT_EQ(sink.clears, 1);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"remote fix", "search"}));
    EXPECT_TRUE(otherSink.lines.empty()) << "the sink bound first stays bound";
    // Milliseconds 0 here still name the 14:05:09 file, since the name ignores them.
    EXPECT_EQ(readFile(fileAt({2013, 2, 3, 14, 5, 9, 0})), "remote fix\r\n");
    EXPECT_EQ(fs::path(log.filePath()), fileAt(clock.time));
    EXPECT_EQ(readFile(log.filePath()), "search\r\n");
}

TEST_F(ToolLogTest, StartWhileOpenKeepsTheFile) {
    log.startToolLog(sink);
    const std::string path = log.filePath();
    clock.time.second = 10;
    log.startToolLog(sink);
    EXPECT_EQ(log.filePath(), path);
}

TEST_F(ToolLogTest, MessagesBeforeStartAreDropped) {
    log.logMessage("nobody listens\n");
    log.startToolLog(sink);
    EXPECT_TRUE(sink.lines.empty());
    // The message written before start never reaches the file, which is created empty.
    EXPECT_EQ(readFile(log.filePath()), "");
}

// ---- no place for the file -------------------------------------------------

struct NoFileCase {
    const char* name;
    std::optional<std::string> folder;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const NoFileCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ToolLogWithoutFileTest : public testing::TestWithParam<NoFileCase> {};

TEST_P(ToolLogWithoutFileTest, ShowsTheFailureAndGoesOn) {
    FixedClock clock;
    RecordingSink sink;
    int asked = 0;
    ToolLog log(clock, [&] {
        ++asked;
        // Each startToolLog asks this folder provider once, which `asked` counts.
        return GetParam().folder;
    });

    log.startToolLog(sink);
    EXPECT_FALSE(log.fileOpen());
    log.logMessage("still shown\n");
    EXPECT_EQ(sink.lines, (std::vector<std::string>{
                              kPrefix + "Logfile could not be opened! Maybe the directory is read only.",
                              "still shown"}));

    log.startToolLog(sink);
    EXPECT_EQ(asked, 2) << "every later action tries again";
    // The second start appends another failure line without clearing the sink, which gives three
    // lines.
    EXPECT_EQ(sink.lines.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolLogWithoutFileTest,
    testing::Values(NoFileCase{"LibraryFolderUnknown", std::nullopt},
                    NoFileCase{"FolderMissing",
                               (fs::temp_directory_path() / "fixtool-no-such-folder/deeper").string()},
                    // Root may write anywhere, so read-only permissions do not
                    // reliably fail; a path through a regular file always does.
                    NoFileCase{"FolderIsAFile", "/dev/null"}),
    [](const testing::TestParamInfo<NoFileCase>& param) { return std::string(param.param.name); });

}  // namespace
