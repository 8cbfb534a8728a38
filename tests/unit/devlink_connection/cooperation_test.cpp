// The process-wide connection settings and the cooperation pause of sends.
#include <gtest/gtest.h>

#include "connection/connection_settings.h"
#include "scripted_link.h"

namespace kltcp::testing {
namespace {

class CooperationTest : public ::testing::Test {
  protected:
    // The settings are process-wide, so each test turns cooperation off and restores the default
    // response timeout; otherwise a later test, such as the defaults check, would start from this
    // test's values.
    void TearDown() override { setCooperationMode({}, 0, DefaultResponseTimeoutMs); }
};

TEST_F(CooperationTest, DefaultsAndSetting) {
    EXPECT_EQ(responseTimeout(), 45000u);
    EXPECT_FALSE(cooperationMode().enabled);
    setCooperationMode({true, 50, 7}, 99, 1234);
    EXPECT_EQ(responseTimeout(), 1234u);
    EXPECT_TRUE(cooperationMode().enabled);
    EXPECT_EQ(cooperationMode().intervalMs, 50u);
    EXPECT_EQ(cooperationMode().pauseMs, 7u);
}

TEST_F(CooperationTest, PausesOnlyWhenEnabledAndTheIntervalHasPassed) {
    StepClock clock;
    cooperationPause(clock);
    EXPECT_EQ(clock.now, 5000u) << "no pause while cooperation is off";

    // Trace: while cooperation is off the clock stays at 5000. With interval 20 and pause 5, the
    // first call sleeps to 5005 and the interval counts from there. At 5025, exactly 20 later,
    // nothing happens; at 5026 the pause runs again and the clock reaches 5031.
    setCooperationMode({true, 20, 5}, 0, DefaultResponseTimeoutMs);
    cooperationPause(clock);
    EXPECT_EQ(clock.now, 5005u) << "the first pause is due at once";
    cooperationPause(clock);
    EXPECT_EQ(clock.now, 5005u);
    clock.now += 20;
    cooperationPause(clock);
    EXPECT_EQ(clock.now, 5025u) << "not after exactly the interval";
    clock.now += 1;
    cooperationPause(clock);
    EXPECT_EQ(clock.now, 5031u);
}

}  // namespace
}  // namespace kltcp::testing
