/*
 * Tests IniProfile from text and from files. Table-driven cases check how text splits into
 * sections, keys, values and comments, and how writeText lays them out again. Every written text
 * is read back and must write out identically. A fixture with sections A, B and C covers lookups,
 * changes, deletions, key indexes and the last error. Two file tests cover a missing file and CRLF
 * line ends.
 */
#include "kvt/common/ini_profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kvt::IniProfile;
using namespace std::string_literals;

// ---- reading -------------------------------------------------------------

struct ExpectedEntry {
    std::string section;
    std::string key;
    std::string value;
    std::string comment;
};

// One parsing row. Each expected entry is checked through getValue and getComment, and each listed
// section through keyCount.
struct ReadCase {
    const char* name;
    std::string text;
    std::vector<ExpectedEntry> entries;
    // Section -> number of entries (-1: the section does not exist).
    std::vector<std::pair<std::string, int>> counts;
};

// Makes GoogleTest show only the case name when a parameterized case fails, instead of dumping the
// whole struct.
void PrintTo(const ReadCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ProfileReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileReadTest, GivesSectionsAndEntries) {
    IniProfile profile;
    // Passing a string_view keeps the full length of texts with an embedded NUL; a plain char
    // pointer would stop at that NUL before readText sees it.
    ASSERT_TRUE(profile.readText(std::string_view(GetParam().text)));
    for (const ExpectedEntry& expected : GetParam().entries) {
        SCOPED_TRACE(expected.section + "/" + expected.key);
        // The default "<missing>" makes an absent key fail visibly instead of matching an expected
        // empty value.
        EXPECT_EQ(profile.getValue(expected.section, expected.key, "<missing>"), expected.value);
        EXPECT_EQ(profile.getComment(expected.section, expected.key), expected.comment);
    }
    for (const auto& [section, count] : GetParam().counts) {
        EXPECT_EQ(profile.keyCount(section), count) << section;
    }
    // No row in the table is expected to leave an error behind.
    EXPECT_EQ(profile.lastError(), "");
}

// In CommentAfterValue, the blanks before "//" leave the value but the blank after it stays in the
// comment, giving " c". In LoneCarriageReturnDoesNotEndALine, only "\n" ends a line, so "[S]\rk"
// becomes a key of the unnamed section and S never exists. In LastLineForAKeyWins, the later line
// replaces both value and comment, so the comment is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadTest,
    testing::Values(
        ReadCase{"CommentAfterValue", "[A]\nk=v  // c\n", {{"A", "k", "v", " c"}}, {{"A", 1}}},
        ReadCase{"SectionLineIsTrimmedFirst", " [B] \nx=1\n", {{"B", "x", "1", ""}}, {{"B", 1}}},
        ReadCase{"LastLineForAKeyWins", "[S]\nk=1 // old\nk=2\n", {{"S", "k", "2", ""}}, {{"S", 1}}},
        ReadCase{"LineWithoutEqualsHasTheEmptyKey", "[S]\nplain text\n", {{"S", "", "plain text", ""}}, {}},
        ReadCase{"LineWithoutEqualsButComment", "[S]\nnote // c\n", {{"S", "", "note", " c"}}, {}},
        ReadCase{"EntryBeforeFirstSectionGoesToEmptyName",
                 "k=v\n[S]\nx=y\n",
                 {{"", "k", "v", ""}},
                 {{"", 1}, {"S", 1}}},
        ReadCase{"AllBracketsAreStripped", "[[[N]]]\nk=v", {{"N", "k", "v", ""}}, {}},
        ReadCase{"EmptySectionName", "[]\nk=v\n", {{"", "k", "v", ""}}, {}},
        ReadCase{"SectionLineAloneCreatesNothing", "[A]\n\n[B]\nk=v\n", {}, {{"A", -1}, {"B", 1}}},
        ReadCase{"CrLfLineEnds", "[S]\r\nk=v\r\n", {{"S", "k", "v", ""}}, {}},
        ReadCase{"ValueKeepsLeadingBlankAndInnerEquals", "[S]\nk= a=b\n", {{"S", "k", " a=b", ""}}, {}},
        ReadCase{"KeyKeepsTrailingBlank", "[S]\nk =v\n", {{"S", "k ", "v", ""}}, {{"S", 1}}},
        ReadCase{"OnlyTheFirstCommentMarkSplits", "[S]\nk=a//b//c\n", {{"S", "k", "a", "b//c"}}, {}},
        ReadCase{"EmptyCommentIsNoComment", "[S]\nk=v //\n", {{"S", "k", "v", ""}}, {}},
        ReadCase{"CommentMarkInsideTheKeyIsPartOfIt", "[S]\na//b=c\n", {{"S", "a//b", "c", ""}}, {}},
        ReadCase{"KeysAreCaseSensitive",
                 "[S]\nKey=1\nkey=2\n",
                 {{"S", "Key", "1", ""}, {"S", "key", "2", ""}},
                 {{"S", 2}, {"s", -1}}},
        ReadCase{"ReadingStopsAtTheFirstNul", "[S]\nk=v\0[T]\nx=y\n"s, {{"S", "k", "v", ""}}, {{"T", -1}}},
        ReadCase{"LoneCarriageReturnDoesNotEndALine", "[S]\rk=v\n", {{"", "[S]\rk", "v", ""}}, {{"S", -1}}},
        ReadCase{"HighBytesArePlainCharacters",
                 "[\xE4\xF6]\n\xFC=\xDF\n",
                 {{"\xE4\xF6", "\xFC", "\xDF", ""}},
                 {}}),
    [](const testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

TEST(ProfileRead, LongLineIsSplitIntoTwoEntries) {
    // 3000 characters without "=": two lines of the empty key, the second wins.
    IniProfile profile;
    // The expected value is exactly the 953 'b's, so the split must fall right after the 2047
    // 'a's; a split anywhere else would mix letters.
    profile.readText("[S]\n" + std::string(2047, 'a') + std::string(953, 'b') + "\n");
    EXPECT_EQ(profile.getValue("S", ""), std::string(953, 'b'));
    EXPECT_EQ(profile.keyCount("S"), 1);
}

TEST(ProfileRead, MissingOrEmptyTextDoesNothing) {
    IniProfile profile;
    // The null char pointer and the empty text must both succeed and leave the profile empty, so
    // writeText gives "".
    EXPECT_TRUE(profile.readText(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(profile.readText(""));
    EXPECT_EQ(profile.writeText(), "");
}

TEST(ProfileRead, AddsToWhatIsThere) {
    IniProfile profile;
    profile.readText("[S]\na=1\nb=2\n");
    profile.readText("[S]\nb=3\nc=4\n[T]\nx=y\n");
    // The second read merges into the existing section: b is overwritten in place, c is appended,
    // T is added after S, and each section ends with a blank line.
    EXPECT_EQ(profile.writeText(), "[S]\na=1\nb=3\nc=4\n\n[T]\nx=y\n\n");
}

// ---- writing -------------------------------------------------------------

struct WriteCase {
    // Reading text must make writeText give exactly written.
    const char* name;
    std::string text;
    std::string written;
};

void PrintTo(const WriteCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ProfileWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWriteTest, WritesAndReadsBackTheSame) {
    IniProfile profile;
    profile.readText(std::string_view(GetParam().text));
    const std::string written = profile.writeText();
    EXPECT_EQ(written, GetParam().written);

    IniProfile again;
    again.readText(std::string_view(written));
    // Reading the written text again must give the same output, so every layout writeText produces
    // has to parse back unchanged.
    EXPECT_EQ(again.writeText(), written) << "the written text must read back to the same profile";
}

// "key=567890" is 10 characters, so 30 blanks put "//" right after the 40th character.
const std::string kPad30(30, ' ');
const std::string k40(38, 'v');  // "k=" + 38 characters: exactly the comment column

// In WideEntryIsNotPadded, "k=" plus 38 characters already fills 40, so the mark follows with no
// padding. In EntryShapedLikeASectionStaysAnEntry, the entry is written with a trailing " //" even
// though its comment is empty; read back bare, "[k=v]" would read as a section line. In
// SectionsAndEntriesKeepTheirOrder, the second [B] merges into the first, so z=4 takes z=1's place
// ahead of y.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWriteTest,
    testing::Values(WriteCase{"EntryWithoutComment", "[S]\nk=v\n", "[S]\nk=v\n\n"},
                    WriteCase{"CommentIsPaddedToColumn40", "[S]\nkey=567890//note\n",
                              "[S]\nkey=567890" + kPad30 + "// note\n\n"},
                    WriteCase{"BlankAfterMarkIsNotDoubled", "[S]\nkey=567890 // note\n",
                              "[S]\nkey=567890" + kPad30 + "// note\n\n"},
                    WriteCase{"WideEntryIsNotPadded", "[S]\nk=" + k40 + "//c\n",
                              "[S]\nk=" + k40 + "// c\n\n"},
                    WriteCase{"WideValueEndingInSlashKeepsIt", "[S]\nk=" + k40 + "/ //c\n",
                              "[S]\nk=" + k40 + "/ // c\n\n"},
                    WriteCase{"EmptyKeyIsWrittenWithEquals", "[S]\nplain\n", "[S]\n=plain\n\n"},
                    WriteCase{"EntryShapedLikeASectionStaysAnEntry", "[S]\n[k=v]//\nafter=1\n",
                              "[S]\n[k=v] //\nafter=1\n\n"},
                    WriteCase{"EmptySectionNameIsWrittenAsBrackets", "k=v\n", "[]\nk=v\n\n"},
                    WriteCase{"SectionsAndEntriesKeepTheirOrder", "[B]\nz=1\ny=2\n[A]\nx=3\n[B]\nz=4\n",
                              "[B]\nz=4\ny=2\n\n[A]\nx=3\n\n"}),
    [](const testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

TEST(ProfileWrite, SectionWithoutEntriesIsNotWritten) {
    IniProfile profile;
    profile.readText("[A]\nk=v\n[B]\nx=y\n");
    // Deleting A's only key leaves A existing with 0 keys, not -1, yet writeText leaves it out.
    ASSERT_TRUE(profile.deleteKey("A", "k"));
    EXPECT_EQ(profile.keyCount("A"), 0);
    EXPECT_EQ(profile.writeText(), "[B]\nx=y\n\n");
}

// ---- operations ----------------------------------------------------------

class ProfileOperations : public testing::Test {
  protected:
    // A holds three keys in a known order, so index lookups and deletions can be checked; B and C
    // show that the other sections survive changes to A.
    void SetUp() override { profile.readText("[A]\na1=1\na2=2\na3=3\n[B]\nb1=x\n[C]\nc1=y\n"); }
    IniProfile profile;
};

TEST_F(ProfileOperations, GetValueReportsWhatIsMissing) {
    EXPECT_EQ(profile.getValue("A", "a2", "d"), "2");
    EXPECT_EQ(profile.lastError(), "");
    // An unknown section reports kProfileErrorNoKey and an unknown key in a known section
    // kProfileErrorNoValue; both return the default.
    EXPECT_EQ(profile.getValue("X", "a2", "d"), "d");
    EXPECT_EQ(profile.lastError(), kvt::kProfileErrorNoKey);
    EXPECT_EQ(profile.getValue("A", "zz", "d"), "d");
    EXPECT_EQ(profile.lastError(), kvt::kProfileErrorNoValue);
    EXPECT_EQ(profile.getValue("A", "a1", "d"), "1");
    EXPECT_EQ(profile.lastError(), kvt::kProfileErrorNoValue) << "success leaves the last error";
}

TEST_F(ProfileOperations, SetValueWithoutCreateChangesOnlyExistingEntries) {
    // Without create, neither a missing section nor a missing key is added, and keyCount shows the
    // profile unchanged.
    EXPECT_FALSE(profile.setValue("X", "k", "v", false));
    EXPECT_FALSE(profile.setValue("A", "k", "v", false));
    EXPECT_EQ(profile.keyCount("X"), -1);
    EXPECT_EQ(profile.keyCount("A"), 3);
    EXPECT_TRUE(profile.setValue("A", "a1", "new", false));
    EXPECT_EQ(profile.keyByIndex("A", 0), "a1") << "overwriting keeps the place";
    EXPECT_EQ(profile.getValue("A", "a1"), "new");
}

TEST_F(ProfileOperations, SetValueWithCreateAppends) {
    // With create, a new key goes to the end of its section and a new section to the end of the
    // profile, as the written text shows.
    EXPECT_TRUE(profile.setValue("A", "a0", "0", true));
    EXPECT_TRUE(profile.setValue("D", "d1", "z", true));
    EXPECT_EQ(profile.keyByIndex("A", 3), "a0");
    EXPECT_EQ(profile.writeText(), "[A]\na1=1\na2=2\na3=3\na0=0\n\n[B]\nb1=x\n\n[C]\nc1=y\n\n[D]\nd1=z\n\n");
}

TEST_F(ProfileOperations, SetValueKeepsTheComment) {
    // This read merges into the fixture's A and gives a1 the comment " why" before setValue
    // replaces only its value.
    profile.readText("[A]\na1=1 // why\n");
    profile.setValue("A", "a1", "2", false);
    EXPECT_EQ(profile.getComment("A", "a1"), " why");
}

TEST_F(ProfileOperations, DeleteKeyKeepsTheOtherEntriesFindable) {
    EXPECT_FALSE(profile.deleteKey("X", "a1"));
    EXPECT_FALSE(profile.deleteKey("A", "zz"));
    ASSERT_TRUE(profile.deleteKey("A", "a1"));
    // Deleting the same key a second time fails, since it is gone.
    EXPECT_FALSE(profile.deleteKey("A", "a1"));
    EXPECT_EQ(profile.keyCount("A"), 2);
    EXPECT_EQ(profile.keyByIndex("A", 0), "a2");
    EXPECT_EQ(profile.getValue("A", "a3"), "3");
    EXPECT_TRUE(profile.setValue("A", "a3", "33", false));
    // The first 16 characters cover all of A: "[A]\n" (4), "a2=2\n" (5), "a3=33\n" (6) and the
    // blank line (1).
    EXPECT_EQ(profile.writeText().substr(0, 16), "[A]\na2=2\na3=33\n\n");
}

TEST_F(ProfileOperations, DeleteSectionKeepsTheOtherSectionsFindable) {
    EXPECT_FALSE(profile.deleteSection("X"));
    ASSERT_TRUE(profile.deleteSection("A"));
    // A second delete of the same section fails; C and B must still resolve by name afterwards.
    EXPECT_FALSE(profile.deleteSection("A"));
    EXPECT_EQ(profile.keyCount("A"), -1);
    EXPECT_EQ(profile.getValue("C", "c1"), "y");
    EXPECT_TRUE(profile.setValue("B", "b1", "w", false));
    EXPECT_EQ(profile.writeText(), "[B]\nb1=w\n\n[C]\nc1=y\n\n");
}

TEST_F(ProfileOperations, KeyByIndexOutOfRangeIsEmpty) {
    // keyCount gives -1 for a missing section, while keyByIndex gives "" for any index outside 0
    // to keyCount-1 and for a missing section.
    EXPECT_EQ(profile.keyCount("Missing"), -1);
    EXPECT_EQ(profile.keyByIndex("A", 2), "a3");
    EXPECT_EQ(profile.keyByIndex("A", 3), "");
    EXPECT_EQ(profile.keyByIndex("A", -1), "");
    EXPECT_EQ(profile.keyByIndex("Missing", 0), "");
}

// ---- files ---------------------------------------------------------------

TEST(ProfileFile, MissingFileSetsTheError) {
    // The path lies in a folder the test never creates, so readFile is expected to fail to open
    // it.
    IniProfile profile((std::filesystem::temp_directory_path() / "kvt-no-such-dir/none.ini").string());
    EXPECT_FALSE(profile.readFile());
    EXPECT_EQ(profile.lastError(), kvt::kProfileErrorOpenFile);
}

TEST(ProfileFile, ReadsAFileWithCrLfLineEnds) {
    // The name includes GoogleTest's random seed, so runs with different seeds write different
    // files.
    const auto path =
        std::filesystem::temp_directory_path() /
        ("kvt-profile-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) + ".ini");
    {
        // Binary mode writes "\r\n" unchanged; the inner scope closes and flushes the file before
        // IniProfile opens it.
        std::ofstream file(path, std::ios::binary);
        file << "[Installation]\r\nPath=/opt/tool/bin\r\n";
    }
    IniProfile profile(path.string());
    EXPECT_TRUE(profile.readFile());
    EXPECT_EQ(profile.getValue("Installation", "Path"), "/opt/tool/bin");
    // EXPECT checks do not abort the test, so the file is removed even when they fail.
    std::filesystem::remove(path);
}

}  // namespace
