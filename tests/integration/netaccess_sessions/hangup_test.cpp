// The device link's hang-up of a session calls back into the directory.
#include <gtest/gtest.h>

#include "directory/device_directory.h"
#include "session_fixture.h"

namespace netvan::test {
namespace {

TEST_F(SessionTest, ADeviceLinkHangupLeavesTheEntryWithoutSessionOrEngine) {
    const std::int32_t session = Ether_Open("Dev1");
    ASSERT_GT(session, 0);
    keep(session);
    EXPECT_EQ(KLTCP_Hangup(static_cast<std::uint32_t>(session)), 0);
    const auto entry = deviceDirectory().findEntry("Dev1");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->session, -1);
    EXPECT_EQ(deviceDirectory().channelEngineOf(session), nullptr);
    EXPECT_FALSE(deviceDirectory().deviceOf(session));
    EXPECT_TRUE(deviceDirectory().invariantHolds());
}

TEST_F(SessionTest, AFailedTransferClosesTheSessionAndForgetsIt) {
    const std::int32_t session = Ether_Open("Dev1");
    ASSERT_GT(session, 0);
    keep(session);
    kvt::devsim::FaultKnobs knobs;
    knobs.cut_after = 1;  // the answer breaks off: the device link closes the connection
    device("Dev1").faults().set(knobs);
    std::uint16_t value = 0;
    EXPECT_LT(Ether_ReadValue(session, 0x10, &value), 0);
    EXPECT_FALSE(deviceDirectory().deviceOf(session));
    EXPECT_EQ(deviceDirectory().findEntry("Dev1")->session, -1);
}

}  // namespace
}  // namespace netvan::test
