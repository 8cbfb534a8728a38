// The program flash over NetBIOS: writes with acknowledges, erase failures,
// flash detection on a broken session, and the firmware update that keeps
// the device's own data and then verifies.
#include <netvan20.h>

#include <cstring>
#include <numeric>

#include "kvt/test/klb_builder.h"
#include "kvt/test/temp_folder.h"
#include "netbios_fleet.h"

namespace {

using namespace nbtest;

TEST_F(NetbiosTest, WriteFlashOf1000WordsReadsBack) {
    startDevices();
    const std::int32_t session = open(kDevice1);
    ASSERT_GT(session, 0);
    EXPECT_EQ(Ether_FlashDetekt(session), 0);
    ASSERT_EQ(Ether_SectorErase(session, 0x4000), 0);
    std::vector<std::uint16_t> words(1000);
    // The words run 7, 8, … 1006, so a write that is shifted, truncated or lost at any position
    // shows up as a mismatch when the 1000 words are read back from 0x4000.
    std::iota(words.begin(), words.end(), std::uint16_t{7});
    ASSERT_EQ(Ether_WriteFlash(session, 0x4000, words.data(), 1000), 0);
    std::vector<std::uint16_t> back(1000, 0);
    ASSERT_EQ(Ether_FlashRead(session, 0x4000, back.data(), 1000), 0);
    EXPECT_EQ(back, words);
}

TEST_F(NetbiosTest, SectorEraseThatTheDeviceRefusesGivesFlashError) {
    // The line is appended to the first device's fleet section, where the simulated device keeps
    // its flash busy, and the erase is expected to end with ETHER_ERR_FLASH.
    startDevices("flash_busy_forever = yes");
    const std::int32_t session = open(kDevice1);
    ASSERT_GT(session, 0);
    EXPECT_EQ(Ether_SectorErase(session, 0x4000), ETHER_ERR_FLASH);
}

TEST_F(NetbiosTest, FlashDetectOnABrokenSessionGivesOne) {
    startDevices("netbios_hangup_after = 1");
    const std::int32_t session = open(kDevice1);
    ASSERT_GT(session, 0);
    std::uint16_t value = 0;
    // The read's result is ignored. It only uses up the one request that "netbios_hangup_after =
    // 1" allows, so that the flash detection afterwards runs on a session the device has hung up.
    Ether_ReadValue(session, 0x420120, &value);
    EXPECT_EQ(Ether_FlashDetekt(session), 1);
}

TEST_F(NetbiosTest, FirmwareUpdateKeepsTheDevicesDataAndVerifies) {
    startDevices();
    const std::int32_t session = open(kDevice1);
    ASSERT_GT(session, 0);
    ETHER_DEVICE_DATA before{};
    ASSERT_EQ(Ether_GetDeviceData(session, &before), 0);
    std::vector<std::uint16_t> versionRecord(9, 0x1111);
    // The last of the nine words, 0x0312, is the value the device later reports as
    // firmwareVersion.
    versionRecord[8] = 0x0312;
    std::vector<std::uint16_t> program(1500);
    std::iota(program.begin(), program.end(), std::uint16_t{1});
    // The record at 0x0200 carries 0x9999 settings that the update must leave alone. The checks
    // after the update compare longName and settings with the values read before it.
    const std::vector<kvt::test::KlbRecordSpec> records = {
        {0x0000, std::vector<std::uint16_t>(100, 0x1234), {}},
        {0x01E8, versionRecord, {}},
        {0x0200, std::vector<std::uint16_t>(9, 0x9999), {}},  // device settings: never written over
        {0x4000, std::vector<std::uint16_t>(program.begin(), program.begin() + 1000), {}},
        {0x8000, std::vector<std::uint16_t>(program.begin() + 1000, program.end()), {}},
    };
    kvt::test::TempFolder folder("kvt-nb-klb");
    const std::string file = folder.file("update.klb");
    // The same file path is used by both the update and the verify, so both see identical records.
    kvt::test::writeBytes(file, kvt::test::klbBytes(1, records));
    ASSERT_EQ(Ether_FirmwareUpdate(session, 0, file.c_str()), 0);
    ETHER_DEVICE_DATA after{};
    ASSERT_EQ(Ether_GetDeviceData(session, &after), 0);
    EXPECT_EQ(+after.firmwareVersion, 0x0312);
    EXPECT_STREQ(after.longName, before.longName);
    EXPECT_EQ(std::memcmp(after.settings, before.settings, sizeof before.settings), 0);
    EXPECT_EQ(Ether_Verify(session, 0, file.c_str()), 0);
}

}  // namespace
