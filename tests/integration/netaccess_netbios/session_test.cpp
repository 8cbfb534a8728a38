// Device search, status and sessions over NetBIOS against simulated devices:
// block reads cut at 730 words and at 64 KiB boundaries of the buffer, a
// reply that comes late, the cancel datagram and the hang-up.
#include <netvan20.h>

#include <numeric>
#include <set>

#include "netbios_fleet.h"

namespace {

using namespace nbtest;

constexpr std::uint32_t kMemory = 0x420120;
constexpr std::int32_t kSessionClosed = 10;   // NetBIOS return codes
constexpr std::int32_t kSessionAborted = 24;
constexpr std::int32_t kNameNotFound = 20;

TEST_F(NetbiosTest, DeviceListHoldsTheGroupsDevicesAndStatusAnswersForOne) {
    startDevices();
    DEVICE_DESCRIPTION list[8] = {};
    ASSERT_EQ(Ether_GetDeviceDescriptionList(list, 8), 2);
    std::set<std::string> names{list[0].deviceName, list[1].deviceName};
    EXPECT_EQ(names, (std::set<std::string>{kDevice1, kDevice2}));
    ETHER_STATUS_RECORD status{};
    ASSERT_EQ(Ether_GetStatus(kDevice1, &status), 0);
    EXPECT_EQ(+status.year, 2007);
    EXPECT_EQ(+status.deviceType, 1);
    EXPECT_EQ(Ether_GetStatus("u-Nodyra07999999", &status), ETHER_ERR_ARG);
    EXPECT_EQ(Ether_FindRack("u-Nodyra07999999"), ETHER_ERR_NORACK);
}

// The second device answers the first two status requests for the first one
// before it does: those answers are ignored, and the first device's own
// answer of a later attempt is taken.
TEST_F(NetbiosTest, StatusIgnoresTheAnswerOfAnotherDevice) {
    startDevices("netbios_status_decoys = 2");
    // The record is packed: its fields are compared by value (+).
    ETHER_STATUS_RECORD status{};
    ASSERT_EQ(Ether_GetStatus(kDevice1, &status), 0);
    EXPECT_EQ(+status.year, 2007);
    EXPECT_EQ(+status.serialNumber, 1u);
}

TEST_F(NetbiosTest, BlocksAreReadWholeAcrossChunksAndBufferBoundaries) {
    startDevices();
    const std::int32_t session = open(kDevice1);
    ASSERT_GT(session, 0);
    std::vector<std::uint16_t> pattern(2000);
    std::iota(pattern.begin(), pattern.end(), std::uint16_t{100});
    ASSERT_EQ(Ether_WriteBlock(session, kMemory, pattern.data(), 2000), 0);
    std::vector<std::uint16_t> back(2000, 0);
    ASSERT_EQ(Ether_ReadBlock(session, kMemory, back.data(), 2000), 0);
    EXPECT_EQ(back, pattern);
    // A buffer that crosses a 64 KiB boundary 300 words in.
    std::vector<std::uint8_t> storage(0x30000);
    const auto boundary = (reinterpret_cast<std::uintptr_t>(storage.data()) + 0x20000) & ~std::uintptr_t{0xFFFF};
    auto* crossing = reinterpret_cast<std::uint16_t*>(boundary - 600);
    ASSERT_EQ(Ether_ReadBlock(session, kMemory, crossing, 2000), 0);
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), crossing));
}

TEST_F(NetbiosTest, AReplyThatComesAfterTwoReceiveTimeOutsCompletesTheRequest) {
    // The receive time-out of a session is 5 s: the answer comes in the third.
    startDevices("netbios_late_code = 3\nnetbios_late_ms = 11000\nnetbios_late_times = 1");
    const std::int32_t session = open(kDevice1);
    ASSERT_GT(session, 0);
    std::vector<std::uint16_t> words(10, 0);
    EXPECT_EQ(Ether_ReadBlock(session, kMemory, words.data(), 10), 0);
    EXPECT_EQ(Ether_ReadBlock(session, kMemory, words.data(), 10), 0);
}

TEST_F(NetbiosTest, ASessionThatDropsMidTransferGivesItsReturnCodeAndCloses) {
    startDevices("netbios_hangup_after = 1");
    const std::int32_t session = open(kDevice1);
    ASSERT_GT(session, 0);
    std::vector<std::uint16_t> buffer(2000 + 2, 0xEEEE);
    const std::int32_t result = Ether_ReadBlock(session, kMemory, buffer.data() + 1, 2000);
    EXPECT_TRUE(result == kSessionClosed || result == kSessionAborted) << result;
    EXPECT_EQ(buffer.front(), 0xEEEE);
    EXPECT_EQ(buffer.back(), 0xEEEE);
    // The hang-up reports how the session ended; an abnormal end is hung up
    // once more and counts as closed.
    EXPECT_EQ(Ether_Close(session), result == kSessionAborted ? 0 : result);
    sessions.clear();
}

TEST_F(NetbiosTest, I2cCommandListsGoOverTheSession) {
    startDevices();
    const std::int32_t session = open(kDevice1);
    ASSERT_GT(session, 0);
    EXPECT_EQ(Ether_I2CReset(session, 0x101), 0);
    const std::uint8_t bytes[3] = {1, 2, 3};
    ASSERT_EQ(Ether_I2CWrite(session, 0x50, 0x10, bytes, 3), 0);
    std::uint8_t back[3] = {};
    EXPECT_EQ(Ether_I2CRead(session, 0x50, 0x10, back, 3), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 3), std::vector<std::uint8_t>(bytes, bytes + 3));
}

TEST_F(NetbiosTest, CancelWithoutAnswerGivesOneAndCloseEndsTheSession) {
    startDevices();
    const std::int32_t session = open(kDevice1);
    ASSERT_GT(session, 0);
    EXPECT_EQ(Ether_CancelSession(session, "u-Nodyra07999999"), 1);
    EXPECT_EQ(Ether_Close(session), 0);
    sessions.clear();
    EXPECT_EQ(Ether_Open("u-Nodyra07999999"), -kNameNotFound);
}

}  // namespace
