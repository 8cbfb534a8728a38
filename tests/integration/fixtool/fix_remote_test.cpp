// "Fix by DNS name or IP address" against the simulator, the tool's waits on
// virtual time: the stop question, unaffected types, the selfstart offer and
// the reconfiguration command with the device's answers.
#include <gmock/gmock.h>

#include <filesystem>

#include "fix_tool_fixture.h"
#include "kvt/devsim/device_model.h"

namespace fixtool::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every device but KVT-T23 runs 2.6R3 on interface type 6 (the defect of
// KVT-RUN1 runs across a block boundary of its flash image); KVT-PAT0 and
// KVT-PAT1 lie on either side of the build code from which 2.6R3 takes the
// reconfiguration command.
const char* const kFleet = R"(
[device]
name = KVT-RUN1
long_name = Road test van
type = 25
address = 127.0.0.5
firmware = 2.6R3 SP1 (12.03.2011)
build = 40100
program = defective
measurement = running
pattern_split = yes

[device]
name = KVT-T23
type = 23
interface = 5
address = 127.0.0.8

[device]
name = KVT-PAT0
type = 24
address = 127.0.0.12
firmware = 2.6R3 SP1 (12.03.2011)
build = 38818
program = patched

[device]
name = KVT-PAT1
type = 24
address = 127.0.0.11
firmware = 2.6R3 SP1 (12.03.2011)
build = 38819
program = patched

[device]
name = KVT-NOCARD
type = 24
address = 127.0.0.13
firmware = 2.6R3 SP1 (12.03.2011)
build = 40100
program = patched
card = no
selfstart = no

[device]
name = KVT-SILENT
type = 24
address = 127.0.0.14
firmware = 2.6R3 SP1 (12.03.2011)
build = 40100
program = patched
response = no

[device]
name = KVT-START
type = 24
address = 127.0.0.15
firmware = 2.6R3 SP1 (12.03.2011)
build = 40100
program = patched
)";

// These are the exact question texts. The tests compare the tool's questions with them in order.
const char* const kStopQuestion =
    "The device is running a measurement. Do you want to terminate the measurement?";
const char* const kSelfstartQuestion =
    "If a selfstart configuration is available, do you want to start it now?";
// The tool logs this line right after the reconfiguration command, and logFrom() uses it as the
// anchor for the lines that follow.
const char* const kIssued = "Command issued, waiting at least 20s for the device to restart.";

class FixRemoteTest : public FixToolTest {
  protected:
    void SetUp() override {
        FixToolTest::SetUp();
        // The fast clock lets the tool's waits of at least 20 s run on virtual time.
        if (!IsSkipped()) start(kFleet, true);
    }
    bool deviceFile(const std::string& device, const std::string& path) {
        // The check is false both when the device path maps to no host path and when the mapped
        // file does not exist.
        const auto host = this->device(device).files().resolve(path);
        return host && fs::exists(*host);
    }
};

TEST_F(FixRemoteTest, RunningMeasurementIsStoppedOnlyAfterYes) {
    // Declining the stop question fails the device on the first try, with no further tries and the
    // measurement left running.
    user.answers = {false};
    FixSummary summary = tool().fixRemoteDevice("KVT-RUN1");
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_THAT(user.questions, ElementsAre(kStopQuestion));
    EXPECT_THAT(logLines(),
                ElementsAre("Start fixing remote device KVT-RUN1!", "", "Try: 1",
                            "Trying to fix device KVT-RUN1!", "Current version: 2.6R3 (20.04.2011)!",
                            "Device needs to be fixed!", "Device is running a measurement!", "",
                            "Device KVT-RUN1: fail!", "pass: 0, fail: 1!", ""));
    kvt::devsim::Device& running = device("KVT-RUN1");
    EXPECT_EQ(running.memory().peek(kvt::devsim::kStateWord), kvt::devsim::kStateMeasuring);

    sink.lines.clear();
    user.questions.clear();
    // The answers are used in order: the first agrees to stop the device, the second declines the
    // selfstart.
    user.answers = {true, false};  // stop it; no selfstart
    summary = tool().fixRemoteDevice("KVT-RUN1");
    EXPECT_EQ(summary.passed, 1u);
    EXPECT_THAT(user.questions, ElementsAre(kStopQuestion, kSelfstartQuestion));
    EXPECT_THAT(logLines(),
                ElementsAre("Start fixing remote device KVT-RUN1!", "", "Try: 1",
                            "Trying to fix device KVT-RUN1!", "Current version: 2.6R3 (20.04.2011)!",
                            "Device needs to be fixed!", "Trying to stop device KVT-RUN1!",
                            "Device KVT-RUN1 stopped!", "Firmware written to flash, trying to verify!",
                            "Verification succeeded!", "Firmware written to RAM, trying to verify!",
                            "Verification succeeded!", "Firmware restarted!", "Device successfully fixed!",
                            "", "Device KVT-RUN1: pass!", "pass: 1, fail: 0!", ""));
    EXPECT_EQ(running.memory().peek(kvt::devsim::kStateWord), 0);
    // The image is built for a defective program in both flash and RAM, with the split pattern
    // (true) that KVT-RUN1 uses. Its fix indices locate the one word the repair changes in each
    // copy.
    const auto image = kvt::devsim::program_image(kvt::devsim::FlashProgram::defective,
                                                  kvt::devsim::FlashProgram::defective, true);
    EXPECT_EQ(running.memory().peek(kvt::devsim::kProgramSectorWord +
                                    static_cast<std::uint32_t>(image.flash_fix_index)),
              0xF495);
    EXPECT_EQ(running.memory().peek(kvt::devsim::kLoadedProgramWord +
                                    static_cast<std::uint32_t>(image.loaded_fix_index)),
              0xF495);
}

TEST_F(FixRemoteTest, UnaffectedTypePassesWithoutRetry) {
    // Type 23 passes on the first try with no version check, because the type alone rules it out.
    const FixSummary summary = tool().fixRemoteDevice("KVT-T23");
    EXPECT_EQ(summary.passed, 1u);
    EXPECT_THAT(logLines(), ElementsAre("Start fixing remote device KVT-T23!", "", "Try: 1",
                                        "Trying to fix device KVT-T23!", "Device type 23 is not affected!",
                                        "Device successfully fixed!", "", "Device KVT-T23: pass!",
                                        "pass: 1, fail: 0!", ""));
    // After the run the tool's status timeout must read 1500 ms.
    EXPECT_EQ(tool().statusTimeoutMs(), 1500u);
}

TEST_F(FixRemoteTest, SelfstartIsOfferedFromBuildCode38819On) {
    // Both devices already run the fixed program. The selfstart question comes only from build
    // 38819 on, so only KVT-PAT1 asks it, while both devices log the "already running fixed
    // software" line, hence the count of 2.
    tool().fixRemoteDevice("KVT-PAT0");
    EXPECT_THAT(user.questions, IsEmpty());
    tool().fixRemoteDevice("KVT-PAT1");
    EXPECT_THAT(user.questions, ElementsAre(kSelfstartQuestion));
    const auto lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Device is already running fixed software!"), 2);
}

TEST_F(FixRemoteTest, ReconfigurationFallsBackToTheInternalStorageAndReportsADeviceThatDoesNotMeasure) {
    // This single answer accepts the selfstart offer.
    user.answers = {true};
    const FixSummary summary = tool().fixRemoteDevice("KVT-NOCARD");
    EXPECT_EQ(summary.passed, 1u);
    EXPECT_THAT(logLines(),
                ElementsAre("Start fixing remote device KVT-NOCARD!", "", "Try: 1",
                            "Trying to fix device KVT-NOCARD!", "Current version: 2.6R3 (20.04.2011)!",
                            "Device is already running fixed software!", kIssued,
                            "No error occurred, but the device is not performing a measurement!",
                            "Maybe the device has no selfstart configuration!", "Device successfully fixed!",
                            "", "Device KVT-NOCARD: pass!", "pass: 1, fail: 0!", ""));
    EXPECT_THAT(user.messages,
                ElementsAre("No error occurred, but the device is not performing a measurement!\n"
                            "Maybe the device has no selfstart configuration!"));
    // Without a card the command goes to the internal storage. The device consumed the call file
    // and wrote a response there, and nothing was placed under /mnt/pcmcia.
    EXPECT_TRUE(deviceFile("KVT-NOCARD", "/mnt/intern/xmlrpccmd.response"));
    EXPECT_FALSE(deviceFile("KVT-NOCARD", "/mnt/intern/xmlrpccmd.call")) << "the device took the command";
    EXPECT_FALSE(deviceFile("KVT-NOCARD", "/mnt/pcmcia/xmlrpccmd.call"));
    EXPECT_EQ(device("KVT-NOCARD").memory().peek(kvt::devsim::kModelRestarts), 1);
}

TEST_F(FixRemoteTest, SelfstartConfigurationStartsAfterTheCommand) {
    user.answers = {true};
    tool().fixRemoteDevice("KVT-START");
    // With a card and a selfstart configuration, the response lands on the card and the device
    // ends up measuring.
    EXPECT_THAT(user.messages, ElementsAre("Selfstart successfully performed!"));
    EXPECT_THAT(logFrom(kIssued, 2), ElementsAre(kIssued, "Selfstart successfully performed!"));
    EXPECT_TRUE(deviceFile("KVT-START", "/mnt/pcmcia/xmlrpccmd.response"));
    EXPECT_EQ(device("KVT-START").memory().peek(kvt::devsim::kStateWord), kvt::devsim::kStateMeasuring);
}

TEST_F(FixRemoteTest, DeviceThatNeverAnswersTheCommandIsReportedAfterTheWaits) {
    user.answers = {true};
    tool().fixRemoteDevice("KVT-SILENT");
    // A device that writes no response is still reported as fixed. Only the user message tells
    // that the selfstart failed.
    EXPECT_THAT(logFrom(kIssued, 3), ElementsAre(kIssued, "Device does not acknowledge the command!",
                                                 "Device successfully fixed!"));
    EXPECT_THAT(user.messages, ElementsAre("The selfstart could not be performed!"));
}

}  // namespace
}  // namespace fixtool::testing
