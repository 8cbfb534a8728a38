// The status record conversion and the completion of a description from the
// device name.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>

#include "kvt/test/packed_value.h"
#include "descriptions/description_building.h"

namespace netvan::test {
namespace {

// Multi-byte fields are read little-endian. Bytes 38..39 give 0x1234, and byte 40 must not leak
// into that 16-bit value. Bytes 44..47 give 0x12000078, bytes 54..56 give 0x01E240 = 123456, and
// bytes 98..99 give 0x04B0 = 1200. Single bytes at 48, 50 and 52 give type, word and year.
TEST(StatusConversion, FieldsComeFromTheirOffsets) {
    std::array<std::uint8_t, 200> record{};
    std::memcpy(record.data() + 17, "PC-7", 5);
    record[34] = 1;
    record[38] = 0x34;
    record[39] = 0x12;
    record[40] = 0x99;  // above the low 16 bits
    record[44] = 0x78;
    record[47] = 0x12;
    record[48] = 24;
    record[50] = 0x34;
    record[52] = 95;
    record[54] = 0x40;
    record[55] = 0xE2;
    record[56] = 0x01;
    std::memcpy(record.data() + 58, "Fam", 4);
    record[96] = 0x5A;
    record[97] = 0x5A;
    record[98] = 0xB0;
    record[99] = 0x04;
    const ETHER_STATUS_RECORD status = convertStatusRecord(record);
    EXPECT_EQ(kvt::test::packed_value(status.softwareVersion), 0x1234);
    EXPECT_STREQ(status.connectedPc, "PC-7");
    EXPECT_EQ(kvt::test::packed_value(status.connected), 1);
    EXPECT_EQ(kvt::test::packed_value(status.deviceWord32), 0x12000078u);
    EXPECT_EQ(kvt::test::packed_value(status.deviceType), 24);
    EXPECT_EQ(kvt::test::packed_value(status.deviceWord16), 0x34);
    EXPECT_EQ(kvt::test::packed_value(status.year), 95);
    EXPECT_EQ(kvt::test::packed_value(status.serialNumber), 123456u);
    EXPECT_STREQ(status.familyText, "Fam");
    EXPECT_EQ(kvt::test::packed_value(status.runState), 0x5A5A);
    EXPECT_EQ(kvt::test::packed_value(status.port), 1200);

    // With the flag at byte 34 cleared, the PC name comes out empty even though its text is still
    // at offset 17.
    record[34] = 0;
    EXPECT_STREQ(convertStatusRecord(record).connectedPc, "") << "no PC while the flag is 0";
}

// name is the device name handed to completeDescription. The want fields are compared only when
// result is 0.
struct CompletionCase {
    const char* name;
    std::uint16_t type;
    std::uint16_t year;
    std::uint32_t serial;
    std::string family;
    std::int32_t result;
    std::uint16_t wantType;
    std::uint16_t wantYear;
    std::uint32_t wantSerial;
    const char* wantFamily;
};

void PrintTo(const CompletionCase& test, std::ostream* out) {
    *out << test.name << " type " << test.type << " year " << test.year;
}

class DescriptionCompletionTest : public ::testing::TestWithParam<CompletionCase> {};

// Fields the status leaves at 0 are filled from the device name, and the long name is copied as
// given.
TEST_P(DescriptionCompletionTest, MissingValuesComeFromTheName) {
    const CompletionCase& test = GetParam();
    ETHER_STATUS_RECORD status{};
    status.deviceType = test.type;
    status.year = test.year;
    status.serialNumber = test.serial;
    std::memcpy(status.familyText, test.family.data(), std::min(test.family.size(), sizeof status.familyText));
    DEVICE_DESCRIPTION description{};
    ASSERT_EQ(completeDescription(test.name, "Long", &status, description), test.result);
    if (test.result != 0) return;
    EXPECT_EQ(kvt::test::packed_value(description.deviceType), test.wantType);
    EXPECT_EQ(kvt::test::packed_value(description.year), test.wantYear);
    EXPECT_EQ(kvt::test::packed_value(description.serialNumber), test.wantSerial);
    EXPECT_STREQ(description.familyText, test.wantFamily);
    EXPECT_STREQ(description.longName, "Long");
}

// "u-Nodyra07123456" gives type 1, year 2007 and serial 123456. "VELDRAN_12000042" gives type 16,
// year 2012 and serial 42. A two-digit year 95 becomes 1995 and 89 becomes 2089. Type 2 brings
// family "u-Nodyra", unreadable family text for type 24 becomes "Unknown", and 25 keeps its own. A
// type of 0 with an unrecognised or short name gives -5.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionCompletionTest,
    ::testing::Values(
        CompletionCase{"u-Nodyra07123456", 0, 0, 0, "", 0, 1, 2007, 123456, "u-Nodyra"},
        CompletionCase{"VELDRAN_12000042", 0, 0, 0, "", 0, 16, 2012, 42, "VELDRAN/ferrox"},
        CompletionCase{"VELDRAN_xx12ab", 0, 0, 0, "", 0, 16, 2000, 12, "VELDRAN/ferrox"},
        CompletionCase{"Other", 5, 95, 1, "", 0, 5, 1995, 1, ""},
        CompletionCase{"Other", 2, 1996, 1, "", 0, 2, 1996, 1, "u-Nodyra"},
        CompletionCase{"Other", 2, 89, 1, "", 0, 2, 2089, 1, "u-Nodyra"},
        CompletionCase{"Other", 2, 1989, 1, "", 0, 2, 3889, 1, "u-Nodyra"},
        CompletionCase{"Other", 24, 2001, 1, "\xFFjunk", 0, 24, 2001, 1, "Unknown"},
        CompletionCase{"Other", 25, 2001, 1, "Mine", 0, 25, 2001, 1, "Mine"},
        CompletionCase{"Other", 30, 2001, 1, "", 0, 30, 2001, 1, ""},
        CompletionCase{"Other", 0, 2001, 1, "", -5, 0, 0, 0, ""},
        CompletionCase{"u-Nodyr", 0, 2001, 1, "", -5, 0, 0, 0, ""},
        CompletionCase{"", 0, 0, 0, "", -5, 0, 0, 0, ""}));

// The device name, long name and family text are cut to 16, 32 and 35 characters. A family field
// filled entirely with 'f' still yields exactly 35.
TEST(DescriptionCompletion, TextsAreCutToTheirFields) {
    ETHER_STATUS_RECORD status{};
    status.deviceType = 24;
    std::memset(status.familyText, 'f', sizeof status.familyText);
    DEVICE_DESCRIPTION description{};
    const std::string longName(40, 'l');
    ASSERT_EQ(completeDescription("u-Nodyra07123456EXTRA", longName.c_str(), &status, description), 0);
    EXPECT_EQ(std::string(description.deviceName), "u-Nodyra07123456");
    EXPECT_EQ(std::string(description.longName), std::string(32, 'l'));
    EXPECT_EQ(std::string(description.familyText), std::string(35, 'f'));
}

}  // namespace
}  // namespace netvan::test
