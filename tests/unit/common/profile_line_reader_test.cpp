/*
 * Checks how ProfileLineReader splits text into lines and trims them. readLines pulls views from
 * next until it returns false and copies each into a string; a parameterised suite compares the
 * result for each case: empty input, a final line without a feed, CRLF versus lone CR, blank and
 * tab trimming on both sides, and lines over 2047 characters split into pieces that are trimmed
 * one by one.
 */
#include "kvt/common/profile_line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kvt::ProfileLineReader;

// The views are copied right away, so the result does not depend on the reader staying alive.
std::vector<std::string> readLines(std::string_view text) {
    std::vector<std::string> lines;
    ProfileLineReader reader(text);
    std::string_view line;
    while (reader.next(line)) {
        lines.emplace_back(line);
    }
    return lines;
}

struct LineCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

// gtest prints a failing parameter through this, so failures name the case instead of dumping its
// strings.
void PrintTo(const LineCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ProfileLineReaderTest : public testing::TestWithParam<LineCase> {};

TEST_P(ProfileLineReaderTest, SplitsAndTrims) {
    EXPECT_EQ(readLines(GetParam().text), GetParam().lines);
}

// Exactly the line limit: 2047 characters followed by "\n" give the full piece and then an empty
// line, as the cases show.
const std::string k2047(2047, 'a');

// The name generator makes each instantiated test carry its case's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileLineReaderTest,
    testing::Values(LineCase{"Empty", "", {}}, LineCase{"FinalLineWithoutFeed", "a\nb", {"a", "b"}},
                    LineCase{"FinalFeedGivesNoExtraLine", "a\n", {"a"}},
                    LineCase{"CrLfLineEnds", "a\r\n\r\nb\r\n", {"a", "", "b"}},
                    LineCase{"LoneCarriageReturnDoesNotEndALine", "a\rb\n", {"a\rb"}},
                    LineCase{"TrimsBlanksAndTabsOnBothSides", " \t x y \t\v\f\n", {"x y"}},
                    LineCase{"BlankLineIsEmpty", "   \n", {""}},
                    LineCase{"LongestLineIsWhole", k2047 + "\nb", {k2047, "", "b"}},
                    LineCase{"LongerLineIsSplitAtTheLimit", k2047 + "bc\n", {k2047, "bc"}},
                    LineCase{"VeryLongLineIsSplitRepeatedly", k2047 + k2047 + "z", {k2047, k2047, "z"}},
                    LineCase{
                        "EachPieceIsTrimmed", std::string(2046, 'a') + "  b", {std::string(2046, 'a'), "b"}}),
    [](const testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

}  // namespace
