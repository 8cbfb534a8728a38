// The status and description exports of libnetvan20 against simulated
// devices whose status records carry the values to derive from: types from
// the name prefix, years of two and four digits, erased and missing family
// texts, and a long name only the device itself knows.
#include <gtest/gtest.h>
#include <netvan20.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kvt/test/packed_value.h"
#include "simulated_device.h"

namespace netvan::test {
namespace {

// Each device leaves out something its description needs. Two carry their values only in their
// names, Press95 has a two-digit year and Erased24 an erased family text. Other0000000001 has
// neither a known prefix nor a type. Hidden1 withholds its long name from its status but sets the
// status fields the record test reads.
const char* const Fleet = R"(
[device]
name = u-Nodyra07123456
type = 0
address = 127.0.0.71

[device]
name = VELDRAN_12000042
type = 0
address = 127.0.0.72

[device]
name = Press95
type = 16
year = 95
serial = 777
address = 127.0.0.73

[device]
name = Press96
type = 2
year = 1996
address = 127.0.0.74
family = Own family text

[device]
name = Erased24
type = 24
family_erased = yes
address = 127.0.0.75

[device]
name = Type30
type = 30
year = 2003
address = 127.0.0.76

[device]
name = Other0000000001
type = 0
address = 127.0.0.77

[device]
name = Hidden1
long_name = Only over a session
status_long_name = no
type = 25
address = 127.0.0.78
build = 74565
connected_pc = CONTROL-PC
status_word32 = 305419896
status_word16 = 4660
run_state = 23130
)";

class DescriptionTest : public kltcp::test::SimulatorTest {
  protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // When SimulatorTest skips, no simulator is started and no call is made.
        if (IsSkipped()) return;
        start(Fleet);
        Ether_SetProtokoll(0, static_cast<int32_t>(registration), 1);
    }
};

struct DescriptionCase {
    const char* name;
    std::int32_t result;
    std::uint16_t type;
    std::uint16_t year;
    std::uint32_t serial;
    const char* family;
    const char* longName;
};

// Gives each parameter set its device name in the test output.
void PrintTo(const DescriptionCase& test, std::ostream* out) {
    *out << test.name;
}

class DeviceDescriptionTest : public DescriptionTest, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(DeviceDescriptionTest, MissingValuesComeFromTheName) {
    const DescriptionCase& test = GetParam();
    DEVICE_DESCRIPTION description{};
    ASSERT_EQ(Ether_GetDeviceDescription(static_cast<int32_t>(registration), test.name, &description), test.result);
    // A failing case checks only the result and leaves the other fields unchecked.
    if (test.result != 0) return;
    EXPECT_STREQ(description.deviceName, test.name);
    EXPECT_STREQ(description.longName, test.longName);
    EXPECT_EQ(kvt::test::packed_value(description.deviceType), test.type);
    EXPECT_EQ(kvt::test::packed_value(description.year), test.year);
    EXPECT_EQ(kvt::test::packed_value(description.serialNumber), test.serial);
    EXPECT_STREQ(description.familyText, test.family);
}

// Worked from the names: u-Nodyra07123456 gives 07, so year 2007, and serial 123456.
// VELDRAN_12000042 gives 12, so 2012, and serial 000042, so 42. Press95's fleet year 95 becomes
// 1995. Devices with no year in either place get 2000.
INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceDescriptionTest,
    ::testing::Values(
        DescriptionCase{"u-Nodyra07123456", 0, 1, 2007, 123456, "u-Nodyra", "u-Nodyra07123456"},
        DescriptionCase{"VELDRAN_12000042", 0, 16, 2012, 42, "VELDRAN/ferrox", "VELDRAN_12000042"},
        DescriptionCase{"Press95", 0, 16, 1995, 777, "VELDRAN/ferrox", "Press95"},
        DescriptionCase{"Press96", 0, 2, 1996, 0, "Own family text", "Press96"},
        DescriptionCase{"Erased24", 0, 24, 2000, 0, "Unknown", "Erased24"},
        DescriptionCase{"Type30", 0, 30, 2003, 0, "", "Type30"},
        DescriptionCase{"Other0000000001", -5, 0, 0, 0, "", ""},
        // The status has no long name: it is read over a monitor session.
        DescriptionCase{"Hidden1", 0, 25, 2000, 0, "Unknown", "Only over a session"}));

TEST_F(DescriptionTest, TheStatusRecordCarriesTheDevicesFields) {
    ETHER_STATUS_RECORD status{};
    ASSERT_EQ(Ether_GetStatus("Hidden1", &status), 0);
    // The fleet's build 74565 is 0x12345, and the record carries 0x2345, its low 16 bits. Likewise
    // run_state 23130 is 0x5A5A.
    EXPECT_EQ(kvt::test::packed_value(status.softwareVersion), 0x2345);
    EXPECT_STREQ(status.connectedPc, "CONTROL-PC");
    EXPECT_NE(kvt::test::packed_value(status.connected), 0);
    EXPECT_EQ(kvt::test::packed_value(status.deviceWord32), 305419896u);
    EXPECT_EQ(kvt::test::packed_value(status.deviceType), 25);
    EXPECT_EQ(kvt::test::packed_value(status.deviceWord16), 4660);
    EXPECT_EQ(kvt::test::packed_value(status.runState), 0x5A5A);
    // The port field holds the simulator's port, compared as text.
    EXPECT_EQ(std::to_string(status.port), port());

    char pc[17] = "untouched";
    EXPECT_EQ(Ether_GetConnectedPCName("Hidden1", pc), 0);
    EXPECT_STREQ(pc, "CONTROL-PC");
    // The buffer still holds CONTROL-PC from the first call, so an empty result shows this call
    // wrote the empty name.
    EXPECT_EQ(Ether_GetConnectedPCName("Press95", pc), 0);
    EXPECT_STREQ(pc, "") << "a free device has no PC";
    std::uint16_t version = 0;
    EXPECT_EQ(Ether_GetSoftVersion("Hidden1", &version), 0);
    EXPECT_EQ(version, 0x2345);
}

TEST_F(DescriptionTest, MissingArgumentsGiveMinus9) {
    ETHER_STATUS_RECORD status{};
    DEVICE_DESCRIPTION description{};
    std::uint16_t version = 0;
    char pc[17];
    EXPECT_EQ(Ether_GetStatus(nullptr, &status), -9);
    EXPECT_EQ(Ether_GetSoftVersion(nullptr, &version), -9);
    EXPECT_EQ(Ether_GetConnectedPCName(nullptr, pc), -9);
    EXPECT_EQ(Ether_GetDeviceDescription(static_cast<int32_t>(registration), nullptr, &description), -9);
    EXPECT_EQ(Ether_GetCompatibleDeviceDescription(nullptr, "", nullptr, &description), -9);
}

TEST_F(DescriptionTest, TheListDescribesTheDevicesThatCanBeDescribed) {
    // A null array with size 0 describes nothing and returns 0.
    EXPECT_EQ(Ether_GetDeviceDescriptionList(nullptr, 0), 0);
    // Sixteen slots leave room for all eight fleet devices. The names are sorted because the order
    // of the list is not checked.
    std::vector<DEVICE_DESCRIPTION> descriptions(16);
    const int32_t count = Ether_GetDeviceDescriptionList(descriptions.data(), 16);
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) names.emplace_back(descriptions[i].deviceName);
    std::sort(names.begin(), names.end());
    // Other0000000001 has neither prefix nor type: left out, without a gap.
    EXPECT_EQ(names, (std::vector<std::string>{"Erased24", "Hidden1", "Press95", "Press96", "Type30",
                                                "VELDRAN_12000042", "u-Nodyra07123456"}));
}

TEST(CompatibleDescription, WithoutStatusEverythingComesFromTheName) {
    DEVICE_DESCRIPTION description;
    // Filling the record with 0xAB shows that every checked field is written, for example longName
    // becomes an empty string.
    std::memset(&description, 0xAB, sizeof description);
    // No status is passed, so type, year, serial and family come from the name alone, with the
    // same numbers as from the simulator, and the software version is 0.
    ASSERT_EQ(Ether_GetCompatibleDeviceDescription("u-Nodyra07123456", nullptr, nullptr, &description), 0);
    EXPECT_STREQ(description.longName, "");
    EXPECT_EQ(kvt::test::packed_value(description.deviceType), 1);
    EXPECT_EQ(kvt::test::packed_value(description.year), 2007);
    EXPECT_EQ(kvt::test::packed_value(description.serialNumber), 123456u);
    EXPECT_EQ(kvt::test::packed_value(description.softwareVersion), 0);
    EXPECT_STREQ(description.familyText, "u-Nodyra");
    // A name without a known prefix still gives -5, even when a long name is given.
    EXPECT_EQ(Ether_GetCompatibleDeviceDescription("Other", "Long", nullptr, &description), -5);
}

}  // namespace
}  // namespace netvan::test
