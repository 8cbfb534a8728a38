// The FixTool facade: each action starts the log, the status time-out that
// the fix actions set and the search then uses, the empty remote name.
#include "fixtool/fix_tool.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "action_fixture.h"

namespace fixtool::testing {
namespace {

class FixToolFacadeTest : public ActionTest {
  protected:
    FixToolFacadeTest() : tool(freshLog, sink, devices, user, user, clock, device()) {}

    // A log of its own, not started yet, in a folder of its own (the
    // fixture's log holds the file of the same time stamp).
    class FixedWallClock final : public WallClock {
      public:
        LocalDateTime now() const override { return {2013, 2, 3, 14, 5, 9, 42}; }
    } wallClock;
    ToolLog freshLog{wallClock, [this] {
                         const std::filesystem::path folder = std::filesystem::path(testFolder()) / "facade";
                         std::filesystem::create_directories(folder);
                         return std::optional<std::string>(folder.string());
                     }};
    FixTool tool;
};

TEST_F(FixToolFacadeTest, EmptyRemoteNameOnlyShowsAMessage) {
    sink.lines = {"kept"};
    const FixSummary summary = tool.fixRemoteDevice("");
    EXPECT_EQ(summary.passed + summary.failed, 0u);
    EXPECT_THAT(user.messages, ::testing::ElementsAre("DNS name or IP adresse required!"));
    EXPECT_THAT(sink.lines, ::testing::ElementsAre("kept")) << "the log is not even started";
    EXPECT_FALSE(freshLog.fileOpen());
    EXPECT_EQ(device().registrations, 0u);
}

TEST_F(FixToolFacadeTest, StatusTimeOutOfTheFixActionsStaysForTheNextSearch) {
    EXPECT_EQ(tool.statusTimeoutMs(), 100u);
    tool.fixRemoteDevice("KVT-FIX1");
    EXPECT_EQ(device().lastStatusTimeoutMs, 1500u);
    EXPECT_FALSE(freshLog.fileOpen()) << "the remote fix closes its log file";

    tool.searchDevices(false);
    EXPECT_EQ(device().lastStatusTimeoutMs, 1500u);
    EXPECT_TRUE(freshLog.fileOpen()) << "the next action opens a new log file";
    EXPECT_EQ(devices.rowCount(), 1u);

    devices.setText(0, DeviceColumn::State, "Fix required!");
    ASSERT_TRUE(devices.setChecked(0, true));
    tool.fixSelectedDevices();
    EXPECT_EQ(device().lastStatusTimeoutMs, 100u);
    EXPECT_EQ(tool.statusTimeoutMs(), 100u);
}

TEST_F(FixToolFacadeTest, PreselectActsOnTheCurrentRows) {
    devices.addRow("A", "a", "Fix required!");
    devices.addRow("B", "b", "OK!");
    tool.preselect(true);
    EXPECT_TRUE(devices.isChecked(0));
    EXPECT_FALSE(devices.isChecked(1));
    tool.preselect(false);
    EXPECT_FALSE(devices.isChecked(0));
}

}  // namespace
}  // namespace fixtool::testing
