// The reboot and the wait for the device: a device that has already
// restarted, one that takes a few seconds, and one that never comes back.
#include <chrono>

#include "firmware_fixture.h"

namespace netvan::test {
namespace {

constexpr std::uint16_t kRebootCommand = 20;

using Clock = std::chrono::steady_clock;

std::int64_t msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class Reboot : public FirmwareTest {
  protected:
    // Ether_Reboot closes the session itself.
    std::int32_t reboot(std::int32_t rebooted, const char* name, std::uint32_t timeoutMs) {
        const std::int32_t result = Ether_Reboot(rebooted, name, timeoutMs);
        forget(rebooted);
        return result;
    }
};

TEST_F(Reboot, ADeviceThatAlreadyReportsTheRestartIsDoneWithoutAPoll) {
    const std::int32_t back = open("Back1");
    ASSERT_GE(back, 0);
    const auto start = Clock::now();
    EXPECT_EQ(reboot(back, "Back1", 20000), 0);
    EXPECT_LT(msSince(start), 1000);  // no one-second poll ran
    EXPECT_EQ(requestsOf(kRebootCommand, "Back1").size(), 1u);
}

TEST_F(Reboot, WaitsForADeviceThatTakesThreeSeconds) {
    auto faults = knobs();
    faults.restart_ms = 3000;
    setKnobs(faults);
    const auto start = Clock::now();
    EXPECT_EQ(reboot(session, "Fw1", 20000), 0);
    EXPECT_GE(msSince(start), 3000);
    EXPECT_TRUE(device().restart().completed());
}

TEST_F(Reboot, ADeviceThatNeverComesBackGives103Or96) {
    // The failing status query itself takes its three tries of 1500 ms: with
    // 3000 ms no query runs after the device went down; with 6000 ms one does.
    struct Case {
        std::uint32_t timeoutMs;
        std::int32_t expected;
    };
    const Case cases[] = {{3000, ETHER_ERR_TUNNELADDR}, {6000, ETHER_ERR_NORACK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        auto faults = knobs();
        faults.restart_never = true;
        setKnobs(faults);
        const std::int32_t rebooted = c.timeoutMs == cases[0].timeoutMs ? session : open("Fw1");
        ASSERT_GE(rebooted, 0);
        EXPECT_EQ(reboot(rebooted, "Fw1", c.timeoutMs), c.expected);
        EXPECT_TRUE(device().restart().away());
        // A device that restarts no more takes the next session's reboot request too.
        faults.restart_never = false;
        setKnobs(faults);
        device().restart().begin(std::chrono::milliseconds(0));
    }
}

TEST_F(Reboot, AMissingNameSendsNothing) {
    EXPECT_EQ(Ether_Reboot(session, nullptr, 1000), ETHER_ERR_NULLARG);
    EXPECT_TRUE(requestsOf(kRebootCommand).empty());
}

}  // namespace
}  // namespace netvan::test
