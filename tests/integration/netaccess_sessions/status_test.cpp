// Checks that a device answers: Ether_FindRack and Ether_IsDeviceReachable
// with the time-out split into tries, counted as the status datagrams the
// simulated device received.
#include <gtest/gtest.h>

#include "session_fixture.h"

namespace netvan::test {
namespace {

void silence(kvt::devsim::Device& device) {
    kvt::devsim::FaultKnobs knobs;
    knobs.drop_datagrams = true;
    device.faults().set(knobs);
}

TEST_F(SessionTest, FindRackOfASilentDeviceGivesMinus96) {
    EXPECT_EQ(Ether_FindRack("127.0.0.5"), 0);
    silence(device("Dev1"));
    EXPECT_EQ(Ether_FindRack("127.0.0.5"), ETHER_ERR_NORACK);
}

struct ReachCase {
    const char* name;
    std::uint32_t timeoutMs;
    bool silent;
    std::int32_t result;
    int datagrams;
};

void PrintTo(const ReachCase& test, std::ostream* out) { *out << test.name; }

class ReachableTest : public SessionTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(ReachableTest, SplitsTheTimeOutIntoTries) {
    const ReachCase& test = GetParam();
    if (test.silent) silence(device("Dev1"));
    KLTCP_RESOLVE_INFO info{};
    EXPECT_EQ(Ether_IsDeviceReachable(registration, "127.0.0.5", test.timeoutMs, &info, 1, 0), test.result);
    ASSERT_TRUE(waitForStatusCount(test.datagrams));
    EXPECT_EQ(statusCount->dev1.load(), test.datagrams);
}

INSTANTIATE_TEST_SUITE_P(
    TimeOuts, ReachableTest,
    ::testing::Values(ReachCase{"SilentTwoMillisecondsIsOneTry", 2, true, KLTCP_ERR_TIMEOUT, 1},
                      ReachCase{"Silent3000MillisecondsAreThreeTries", 3000, true, KLTCP_ERR_TIMEOUT, 3},
                      ReachCase{"AnAnsweringDeviceNeedsOneTry", 3000, false, 0, 1}));

TEST_F(SessionTest, ReachabilityWithoutCheckSendsNothing) {
    EXPECT_EQ(Ether_IsDeviceReachable(registration, "127.0.0.5", 3000, nullptr, 0, 0), 0);
    // A query that follows is the first datagram the device sees.
    EXPECT_EQ(Ether_IsDeviceReachable(registration, "127.0.0.5", 3000, nullptr, 1, 0), 0);
    ASSERT_TRUE(waitForStatusCount(1));
    EXPECT_EQ(statusCount->dev1.load(), 1);
}

}  // namespace
}  // namespace netvan::test
