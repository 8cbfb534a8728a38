/*
 * Tests the version helpers. parseVersionText reads either a short form ending in a parenthesised
 * date or a long form with "vom" and a month name, and zeroes the whole VersionInfo on any
 * failure. versionTextFromDeviceWords builds that text from the low bytes of device words, and
 * buildDate turns a build code into a calendar date or none. versionWithBuildDate formats a
 * version with that date, and notRestartable combines interface type, version and build code.
 */
#include "fixtool/version_info.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

// Readable failures: gtest finds this beside the type.
namespace fixtool {
// Prints major.minor, "R" and the release, " SP" and the service pack, an optional " Beta", then
// day.month.year in parentheses, e.g. 2.7R2 SP3 (12.10.2012).
void PrintTo(const fixtool::VersionInfo& v, std::ostream* out) {
    *out << v.major << '.' << v.minor << 'R' << v.release << " SP" << v.servicePack << (v.beta ? " Beta" : "")
         << " (" << v.day << '.' << v.month << '.' << v.year << ')';
}
}  // namespace fixtool

namespace {

using fixtool::BuildDate;
using fixtool::VersionInfo;

// day, month, year, major, minor, release, service pack, beta
VersionInfo version(std::int32_t day, std::int32_t month, std::int32_t year, std::int32_t major,
                    std::int32_t minor, std::int32_t release, std::int32_t servicePack, bool beta = false) {
    // Fields are filled in parameter order, which is why the cases below read day, month and year
    // before the version numbers.
    return {day, month, year, major, minor, release, servicePack, beta};
}

TEST(VersionTextTest, BothFormsAndTheirDates) {
    struct Case {
        const char* name;
        std::string text;
        VersionInfo expected;
    };
    // The short form keeps its date as written, so "(1.2.13)" gives year 13; the long form expands
    // a two-digit year, 13 and 79 to 2013 and 2079, 80 and 98 to 1980 and 1998, and a missing year
    // stays 0. A month abbreviation takes the first month name holding it, so "Ju" gives 6.
    const Case cases[] = {
        {"short form", "2.7R2 SP3 (12.10.2012)", version(12, 10, 2012, 2, 7, 2, 3)},
        {"short form with beta and prefix", "V2.6R3 SP1 Beta (1.2.13)", version(1, 2, 13, 2, 6, 3, 1, true)},
        {"short form, blank before R stops the numbers", "2.7 R2 SP3 (5.6.2011)",
         version(5, 6, 2011, 2, 7, 0, 0)},
        {"long form, Okt, year 13", "Version 2.6 R3 SP1 vom 05.Okt '13", version(5, 10, 2013, 2, 6, 3, 1)},
        {"long form, M\\xE4r through the Latin-1 name, year 98", "V2.7 R1 SP0 Beta vom 3.M\xE4r '98",
         version(3, 3, 1998, 2, 7, 1, 0, true)},
        {"long form without blank before R", "Firmware 2.7R2 SP4 vom 28.Dezember '12",
         version(28, 12, 2012, 2, 7, 2, 4)},
        {"long form, Marz", "Version 3.0 R0 SP0 vom 31.Marz '80", version(31, 3, 1980, 3, 0, 0, 0)},
        {"long form, word matching the first name that holds it", "Version 2.6 R3 SP1 vom 1.Ju '79",
         version(1, 6, 2079, 2, 6, 3, 1)},
        {"long form without year", "Version 2.6 R3 SP1 vom 7.Mai", version(7, 5, 0, 2, 6, 3, 1)},
        {"empty text", "", VersionInfo{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every field is preset to 9 and beta to true, so each expected value must have been
        // written by the parser.
        VersionInfo parsed = version(9, 9, 9, 9, 9, 9, 9, true);
        // Even empty text counts as success, yielding an all-zero version.
        EXPECT_TRUE(fixtool::parseVersionText(c.text, parsed));
        EXPECT_EQ(parsed, c.expected);
    }
}

TEST(VersionTextTest, FailuresGiveAnAllZeroVersion) {
    // The NUL case is built with an explicit length, since a plain literal would end at the NUL;
    // the parser must likewise stop there and so never reach the date.
    const std::string cases[] = {
        "Version 2.7 R2 SP3",                // neither "vom" nor "("
        "vom 12.Okt '12 2.7 R2",             // "vom" at the start is no long form, and no "("
        "Version vom",                       // nothing after "vom"
        "Version 2.7 vom ",                  // "vom" and one character, nothing more
        "Version 2.7 R2 SP3 vom 0.Okt '12",  // day not above 0
        "Version 2.7 R2 SP3 vom -3.Okt '12",
        "Version 2.7 R2 SP3 vom 12.Foo '12",  // no such month
        "Version 2.7 R2 SP3 vom xy",
        "Beta (no digits)",
        "2.7R2 SP3 (",                               // nothing after "("
        std::string("2.7R2 SP3\0(12.10.2012)", 22),  // the text ends at the NUL
        // 39 characters of garbage each.
        "\xFF\xFE\x80\x01#+~*'!\"$%&/=?`^|<>;:_,.-\x7F\xA0\xE4\xF6\xFC\xDF\t\r\n\v\f",
        "vomvomvomvomvomvomvomvomvomvomvomvomvom",
        "Xvom)))))))))))))))))))))))))))))))))))",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        // Non-zero presets force a failed parse to clear every field, beta included.
        VersionInfo parsed = version(9, 9, 9, 9, 9, 9, 9, true);
        EXPECT_FALSE(fixtool::parseVersionText(text, parsed));
        EXPECT_EQ(parsed, VersionInfo{});
    }
}

TEST(VersionTextTest, HugeNumbersAreClampedNotOverflowed) {
    VersionInfo parsed;
    // Numbers too large for std::int32_t saturate: a major of 99999999999 and the year 2147483647
    // both end at the type's maximum.
    ASSERT_TRUE(fixtool::parseVersionText("99999999999.1 R1 SP1 vom 1.Mai '2147483647", parsed));
    EXPECT_EQ(parsed.major, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(parsed.year, std::numeric_limits<std::int32_t>::max());
    // A negative day in the short form is accepted and clamps at the minimum, while the long form
    // rejects any day not above 0.
    ASSERT_TRUE(fixtool::parseVersionText("1.1R1 SP1 (-99999999999.1.1)", parsed));
    EXPECT_EQ(parsed.day, std::numeric_limits<std::int32_t>::min());
}

TEST(VersionTextTest, TextFromTheDeviceWords) {
    std::vector<std::uint16_t> words;
    for (const char c : std::string("2.7R2 SP3 (12.10.2012)")) {
        words.push_back(
            static_cast<std::uint16_t>(0x4100 | static_cast<unsigned char>(c)));  // high byte ignored
    }
    std::vector<std::uint16_t> terminated = words;
    terminated.push_back(0xFF00);  // a 0 low byte ends the text
    terminated.push_back('X');
    // The 'X' after the zero low byte must not appear in the text.
    EXPECT_EQ(fixtool::versionTextFromDeviceWords(terminated), "2.7R2 SP3 (12.10.2012)");

    const std::vector<std::uint16_t> full(fixtool::kVersionTextWords, 'A');
    // A full array with no zero low byte yields 39 characters.
    EXPECT_EQ(fixtool::versionTextFromDeviceWords(full), std::string(39, 'A'));
    // No words give empty text.
    EXPECT_EQ(fixtool::versionTextFromDeviceWords({}), "");
}

TEST(BuildDateTest, DecodesHoursAndDays) {
    struct Case {
        std::uint32_t code;
        std::optional<BuildDate> expected;
    };
    // Codes below 36000 count hours, so n = code / 24 is a day offset from 1 January 1996: 48
    // gives n = 2, the 3rd; 1440 gives n = 60, day 61 of leap year 1996, 1 March; 10200 gives n =
    // 425, 1 March 1997. From 36000, 6 February 2000, each step is one day, so 36023 is 29
    // February. Codes past 31 December 2037, code 0, and values negative as signed give none.
    const Case cases[] = {
        {48, BuildDate{3, 1, 1996}},        // n = 2
        {23, BuildDate{1, 1, 1996}},        // n = 0
        {60 * 24, BuildDate{1, 3, 1996}},   // day 61 of a leap year
        {35999, BuildDate{5, 2, 2000}},     // the last code that counts hours
        {36000, BuildDate{6, 2, 2000}},     // n = 1500, day 37
        {36023, BuildDate{29, 2, 2000}},    // 29 February of a leap year stays
        {425 * 24, BuildDate{1, 3, 1997}},  // 29 February of 1997 rolls into March
        {49871, BuildDate{31, 12, 2037}},   // the last day with a date
        {49872, std::nullopt},              // 2038
        {0, std::nullopt},
        {0xFFFFFFFF, std::nullopt},  // -1 taken as signed
        {0x80000000, std::nullopt},
        {0x7FFFFFFF, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "build code " << c.code);
        const std::optional<BuildDate> date = fixtool::buildDate(c.code);
        // Presence must match before the fields are compared, so an empty expected optional is
        // never dereferenced.
        ASSERT_EQ(date.has_value(), c.expected.has_value());
        if (date) {
            EXPECT_EQ(date->day, c.expected->day);
            EXPECT_EQ(date->month, c.expected->month);
            EXPECT_EQ(date->year, c.expected->year);
        }
    }
}

TEST(BuildDateTest, VersionWithBuildDate) {
    // Only major, minor and release are printed, without the service pack; day and month get two
    // digits, and code 0, which has no date, prints zeros with year 0.
    EXPECT_EQ(fixtool::versionWithBuildDate(version(0, 0, 0, 2, 7, 2, 3), 36000), "2.7R2 (06.02.2000)");
    EXPECT_EQ(fixtool::versionWithBuildDate(version(0, 0, 0, 2, 6, 3, 0), 0), "2.6R3 (00.00.0)");
}

TEST(NotRestartableTest, InterfaceTypeVersionAndBuildCode) {
    struct Case {
        std::uint16_t interfaceType;
        std::int32_t minor;
        std::int32_t release;
        std::uint32_t buildCode;
        bool expected;
    };
    // The rows set one threshold per interface type: type 5 restarts from 2.7R2 with build code
    // 38819 or more, or at any build above 2.7R2; type 6 likewise from 2.6R3; type 4 never
    // restarts.
    const Case cases[] = {
        {5, 7, 1, 50000, true},                             // below 2.7R2
        {5, 7, 2, 38818, true},                             // 2.7R2 with an old build
        {5, 7, 2, 38819, false},      {5, 7, 3, 0, false},  // above the threshold, any build
        {6, 6, 3, 38818, true},       {6, 6, 3, 38819, false},
        {6, 6, 3, 0xFFFFFFFF, false},  // the build code is taken as unsigned
        {6, 6, 2, 99999, true},       {6, 7, 1, 0, false},
        {4, 9, 9, 99999, true},  // interface type 4 never restarts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "interface type " << c.interfaceType << ", 2." << c.minor << "R"
                                        << c.release << ", build code " << c.buildCode);
        EXPECT_EQ(
            fixtool::notRestartable(version(0, 0, 0, 2, c.minor, c.release, 0), c.buildCode, c.interfaceType),
            c.expected);
    }
    // The all-zero version lies below every threshold, so even a high build code leaves it not
    // restartable.
    EXPECT_TRUE(fixtool::notRestartable(VersionInfo{}, 99999, 6));  // unparsed version
    // A major of 3 lies above the type 5 threshold, so build code 0 does not matter.
    EXPECT_FALSE(fixtool::notRestartable(version(0, 0, 0, 3, 0, 0, 0), 0, 5));
}

}  // namespace
