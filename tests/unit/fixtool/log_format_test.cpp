/*
 * Tests the pure formatting helpers behind the tool's logging: log file names and time-stamp
 * prefixes made from a local time, flash backup file names made from a network name, the split of
 * text into lines for a sink, and the band of result codes that ResultOk treats as failure. Each
 * helper is called directly with fixed input, so no clock, file or device takes part.
 */
#include "fixtool/log_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "fixtool/result_ok.h"

namespace {

using fixtool::LocalDateTime;

TEST(LogFormat, FileNameAndPrefixFromTheTime) {
    // Fields run from year to milliseconds; single digits are padded, and 42 milliseconds become
    // "042".
    const LocalDateTime early{2013, 2, 3, 14, 5, 9, 42};
    EXPECT_EQ(fixtool::logFileName(early), "Fixwell_2013-02-03_14-05-09.log");
    EXPECT_EQ(fixtool::timeStampPrefix(early), "2013.02.03 14:05:09.042: ");

    const LocalDateTime late{2024, 12, 31, 23, 59, 59, 999};
    EXPECT_EQ(fixtool::logFileName(late), "Fixwell_2024-12-31_23-59-59.log");
    EXPECT_EQ(fixtool::timeStampPrefix(late), "2024.12.31 23:59:59.999: ");
}

TEST(LogFormat, FlashBackupFileNameKeepsTheNetworkNameInsideTheFolder) {
    const LocalDateTime time{2013, 2, 3, 14, 5, 9, 42};
    // Slashes, backslashes and blanks become underscores, and a name that is empty or begins with
    // dots gets a leading underscore, so "../../etc/x" stays a plain name inside the folder.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"KVT-FIX1", "KVT-FIX1_2013-02-03_14-05-09_flash.bin"},
        {"127.0.0.2", "127.0.0.2_2013-02-03_14-05-09_flash.bin"},
        {"../../etc/x", "_.._.._etc_x_2013-02-03_14-05-09_flash.bin"},
        {"..", "_.._2013-02-03_14-05-09_flash.bin"},
        {"", "__2013-02-03_14-05-09_flash.bin"},
        {"lab pc\\d", "lab_pc_d_2013-02-03_14-05-09_flash.bin"},
    };
    for (const auto& [name, file] : cases) {
        EXPECT_EQ(fixtool::flashBackupFileName(name, time), file) << name;
    }
}

struct LinesCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

void PrintTo(const LinesCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SinkLinesTest : public testing::TestWithParam<LinesCase> {};

// Only the first 999 characters are read: each break ends a line, a final break adds no empty
// line, and text after the last break forms a line of its own.
TEST_P(SinkLinesTest, SplitsTheFirst999Characters) {
    const std::vector<std::string_view> views = fixtool::sinkLines(GetParam().text);
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), GetParam().lines);
}

// In CutInsideTheSecondLine, "a" and its break use 2 of the 999 characters, which leaves 997 for
// the second line; in BreakBehindTheCutIsNotSeen, the break is character 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, SinkLinesTest,
    testing::Values(
        LinesCase{"Empty", "", {}}, LinesCase{"SeparatorAlone", "\n", {""}},
        LinesCase{"OneLine", "a\n", {"a"}}, LinesCase{"InnerBreakNoneAtTheEnd", "a\nb", {"a", "b"}},
        LinesCase{"SummaryWithEmptyLine", "pass: 3, fail: 0!\n\n", {"pass: 3, fail: 0!", ""}},
        LinesCase{"EmptyPiecesInside", "a\n\nb\n", {"a", "", "b"}},
        LinesCase{"CutAfter999", std::string(1200, 'x'), {std::string(999, 'x')}},
        LinesCase{"BreakBehindTheCutIsNotSeen", std::string(999, 'x') + "\n", {std::string(999, 'x')}},
        LinesCase{"CutInsideTheSecondLine", "a\n" + std::string(1200, 'y'), {"a", std::string(997, 'y')}}),
    [](const testing::TestParamInfo<LinesCase>& param) { return std::string(param.param.name); });

// Only -9999 to -1 count as failure; -10000 and INT32_MIN, below that band, pass just like 0 and
// positive codes.
TEST(ResultOk, OnlyMinus9999ToMinus1Fail) {
    const std::pair<std::int32_t, bool> cases[] = {
        {0, true},      {1, true},      {INT32_MAX, true}, {-1, false},
        {-9999, false}, {-10000, true}, {INT32_MIN, true}, {-3265, false},
    };
    for (const auto& [code, ok] : cases) {
        EXPECT_EQ(fixtool::ResultOk(code), ok) << code;
    }
}

}  // namespace
