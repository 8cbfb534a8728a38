// StopMeasurement against the device model's stop command, and against
// devices that refuse or never stop.
#include "fixtool/stop_measurement.h"

#include <gmock/gmock.h>

#include "action_fixture.h"
#include "fixtool/device_words.h"

namespace fixtool::testing {
namespace {

using ::testing::ElementsAre;
using Op = ScriptedDevice::Op;

// Every test starts with a device that runs a measurement, so the stop has something to end.
class StopMeasurementTest : public ActionTest {
  protected:
    StopMeasurementTest() {
        auto config = deviceConfig();
        config.measurement = kvt::devsim::Measurement::running;
        useDevice(config);
    }
    std::int32_t stop() {
        ActionContext action = context();
        return StopMeasurement(action, 7, "KVT-RUN1");
    }
    // The device takes the written word as it is, without stopping anything.
    void commandWordIgnored(std::uint16_t shown) {
        device().fault = [this, shown](Op op, std::uint32_t address,
                                       const std::string&) -> std::optional<std::int32_t> {
            if (op == Op::WriteValue && address == kCommandWordAddress) {
                device().memory.poke(kCommandWordAddress, shown);
                return 0;
            }
            return std::nullopt;
        };
    }
};

// After the stop the state word reads 0, which the device model sets once it has taken the stop
// command.
TEST_F(StopMeasurementTest, StopsAfterTheDeviceTookTheCommand) {
    EXPECT_EQ(stop(), 0);
    EXPECT_THAT(logLines(), ElementsAre("Trying to stop device KVT-RUN1!", "Device KVT-RUN1 stopped!"));
    EXPECT_EQ(device().memory.read(kStateWordAddress), 0);
    // 100 ms before each of the three reads, 200 ms more after each of the two that still showed 3.
    EXPECT_EQ(clock.slept, 3 * 100u + 2 * 200u);
}

// The device shows 5 instead of taking the command, and the state word keeps showing a running
// measurement; after the wait the command returns 0, not the refusal code.
TEST_F(StopMeasurementTest, RefusalIsLoggedAndAMeasurementThatGoesOnIsReportedAfterTenSeconds) {
    commandWordIgnored(5);
    EXPECT_EQ(stop(), 0);
    EXPECT_THAT(logLines(), ElementsAre("Trying to stop device KVT-RUN1!", "Stop failed: 5!",
                                        "Device KVT-RUN1 could not be stopped properly!"));
}

// With the state word already 0, the measurement counts as ended, and the refusal code 5 becomes
// the result.
TEST_F(StopMeasurementTest, RefusalCodeIsTheResultWhenTheMeasurementEndsAnyway) {
    commandWordIgnored(5);
    device().memory.poke(kStateWordAddress, 0);
    EXPECT_EQ(stop(), 5);
    EXPECT_THAT(logLines(), ElementsAre("Trying to stop device KVT-RUN1!", "Stop failed: 5!",
                                        "Device KVT-RUN1 stopped!"));
}

// The command word keeps kStopCommand, so the tool waits kStopWaitMs for the command to be taken
// and the same again for the measurement to end.
TEST_F(StopMeasurementTest, CommandThatIsNeverTakenIsWaitedForTenSecondsTwice) {
    commandWordIgnored(kStopCommand);
    EXPECT_EQ(stop(), 0);
    EXPECT_THAT(logLines(), ElementsAre("Trying to stop device KVT-RUN1!",
                                        "Device KVT-RUN1 could not be stopped properly!"));
    EXPECT_GE(clock.slept, 2 * kStopWaitMs);
}

// Failing to write or read the command word gives one message, and failing to read the state word
// gives another; both end the stop with KLTCP_ERR_CLOSED.
TEST_F(StopMeasurementTest, CommunicationFailuresEndTheStopWithTheirCode) {
    struct Case {
        Op op;
        std::uint32_t address;
        const char* message;
    };
    for (const Case& c : {Case{Op::WriteValue, kCommandWordAddress, "Communication failed: -3454!"},
                          Case{Op::ReadValue, kCommandWordAddress, "Communication failed: -3454!"},
                          Case{Op::ReadValue, kStateWordAddress, "Device state could not be read: -3454!"}}) {
        SCOPED_TRACE(c.message);
        sink.lines.clear();
        device().fault = [&](Op op, std::uint32_t address,
                             const std::string&) -> std::optional<std::int32_t> {
            if (op == c.op && address == c.address) return KLTCP_ERR_CLOSED;
            return std::nullopt;
        };
        EXPECT_EQ(stop(), KLTCP_ERR_CLOSED);
        EXPECT_THAT(logLines(), ElementsAre("Trying to stop device KVT-RUN1!", c.message));
    }
}

}  // namespace
}  // namespace fixtool::testing
