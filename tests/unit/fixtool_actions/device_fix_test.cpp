// DeviceFixRun and DeviceFixProcedure over one scripted device: retries,
// summaries, the questions of the remote fix and the selfstart offer.
#include "fixtool/device_fix.h"

#include <gmock/gmock.h>

#include "action_fixture.h"
#include "fixtool/device_words.h"

namespace fixtool::testing {
namespace {

using kvt::devsim::FlashProgram;
using kvt::devsim::Measurement;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Op = ScriptedDevice::Op;

// The exact questions the fix asks. Tests compare the recorded questions with them character for
// character, and the hint test builds longer forms by appending to kStopQuestion.
const char* const kStopQuestion =
    "The device is running a measurement. Do you want to terminate the measurement?";
const char* const kSelfstartQuestion =
    "If a selfstart configuration is available, do you want to start it now?";

class DeviceFixTest : public ActionTest {
  protected:
    // Each helper builds a fresh ActionContext, so the run shares the fixture's log, device, fake
    // clock and scripted answers. The summary holds the pass and fail counts.
    FixSummary fixSelected() {
        ActionContext action = context();
        return DeviceFixRunSelected(action, devices);
    }
    // The default matches deviceConfig's name, which findDevices and getStatus report for the
    // scripted device.
    FixSummary fixRemote(std::string_view name = "KVT-FIX1") {
        ActionContext action = context();
        return DeviceFixRunRemote(action, name, devices);
    }
    // A function pointer is enough for the captureless lambdas the tests pass. useDevice discards
    // the old device with its counters, files and fault hook.
    void configure(void (*change)(kvt::devsim::DeviceConfig&)) {
        auto config = deviceConfig();
        change(config);
        useDevice(config);
    }
    void failing(Op failingOp, std::int32_t code) {
        // Fails every call of one Op with the given code, whatever its address or path. A later
        // call replaces the hook.
        device().fault = [failingOp, code](Op op, std::uint32_t,
                                           const std::string&) -> std::optional<std::int32_t> {
            if (op == failingOp) return code;
            return std::nullopt;
        };
    }
    // A checked "Fix required!" row for the device.
    void listDevice(const std::string& networkName = "KVT-FIX1") {
        // ASSERT in a void helper returns only from the helper; the calling test goes on.
        const std::size_t row = devices.addRow("Test", networkName, "Fix required!");
        ASSERT_TRUE(devices.setChecked(row, true));
    }
};

TEST_F(DeviceFixTest, SelectedDeviceIsFixedAndItsRowMarked) {
    listDevice();
    devices.addRow("Other", "KVT-OTHER", "OK!");

    // The device at its defaults runs the whole path: a flash write, a RAM write and a restart.
    const FixSummary summary = fixSelected();

    EXPECT_EQ(summary.passed, 1u);
    EXPECT_EQ(summary.failed, 0u);
    EXPECT_THAT(logLines(),
                ElementsAre("Start fixing devices!", "Device count: 1!", "", "Try: 1, device count: 1!",
                            "Trying to fix device KVT-FIX1!", "Current version: 2.6R3 (20.04.2011)!",
                            "Firmware written to flash, trying to verify!", "Verification succeeded!",
                            "Firmware written to RAM, trying to verify!", "Verification succeeded!",
                            "Firmware restarted!", "All devices successfully fixed!", "",
                            "Device KVT-FIX1: pass!", "pass: 1, fail: 0!", ""));
    // After the fix the listed device is found at row 1 and KVT-OTHER at row 0. Its state reads
    // "OK!" and its check mark is cleared.
    EXPECT_EQ(devices.text(1, DeviceColumn::State), "OK!");
    EXPECT_FALSE(devices.isChecked(1));
    EXPECT_EQ(devices.text(0, DeviceColumn::NetworkName), "KVT-OTHER");
    EXPECT_TRUE(user.questions.empty()) << "a fix of selected devices asks nothing";
    // One registration and one unregistration wrap the whole run. openConnections back at 0 shows
    // the connection was hung up.
    EXPECT_EQ(device().registrations, 1u);
    EXPECT_EQ(device().unregistrations, 1u);
    EXPECT_EQ(device().openConnections, 0u);
}

TEST_F(DeviceFixTest, UnreachableDeviceIsTriedFiveTimesAndFails) {
    listDevice();
    // Every getStatus fails, and each failed attempt is still counted, so statusRequests must
    // reach kMaxTries exactly.
    failing(Op::Status, KLTCP_ERR_UNRESOLVED);

    const FixSummary summary = fixSelected();

    EXPECT_EQ(summary.failed, 1u);
    EXPECT_EQ(device().statusRequests, kMaxTries);
    std::vector<std::string> expected = {"Start fixing devices!", "Device count: 1!"};
    // Each try logs a blank separator, the try line, the device line and the status error, before
    // the final summary.
    for (unsigned attempt = 1; attempt <= kMaxTries; ++attempt) {
        expected.insert(expected.end(),
                        {"", "Try: " + std::to_string(attempt) + ", device count: 1!",
                         "Trying to fix device KVT-FIX1!", "Access to device failed: -3268!"});
    }
    expected.insert(expected.end(), {"", "Device KVT-FIX1: fail!", "pass: 0, fail: 1!", ""});
    EXPECT_THAT(logLines(), ElementsAreArray(expected));
    // A failed device keeps its "Fix required!" state.
    EXPECT_EQ(devices.text(0, DeviceColumn::State), "Fix required!");
}

TEST_F(DeviceFixTest, MeasuringDeviceFailsWithMinus30WhenSelectedAndMinus11WhenTheUserSaysNo) {
    configure([](kvt::devsim::DeviceConfig& c) { c.measurement = Measurement::running; });
    listDevice();
    const FixSummary summary = fixSelected();
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_TRUE(user.questions.empty());
    // Selected mode fails a measuring device without asking and without any single-word write,
    // which leaves the state word measuring.
    EXPECT_EQ(device().memory.read(kStateWordAddress), kStateMeasuring);
    EXPECT_EQ(device().valueWrites.size(), 0u);

    FixCandidate candidate{"KVT-FIX1", 0};
    ActionContext action = context();
    DeviceFixProcedure(action, 3, {&candidate}, devices, FixMode::Selected);
    EXPECT_EQ(candidate.result, kMeasurementRunning);
    // The single false answers the stop question, so Remote mode ends with kStopRefused instead of
    // kMeasurementRunning.
    user.answers = {false};
    DeviceFixProcedure(action, 3, {&candidate}, devices, FixMode::Remote);
    EXPECT_EQ(candidate.result, kStopRefused);
}

TEST_F(DeviceFixTest, NoCheckedRowEndsAfterTheCount) {
    devices.addRow("A", "KVT-OK1", "OK!");
    const FixSummary summary = fixSelected();
    EXPECT_EQ(summary.passed + summary.failed, 0u);
    EXPECT_THAT(logLines(), ElementsAre("Start fixing devices!", "Device count: 0!", ""));
    // With nothing checked the run never registers on the network.
    EXPECT_EQ(device().registrations, 0u);
}

TEST_F(DeviceFixTest, FailedRegistrationCountsEveryDeviceAsFailed) {
    listDevice();
    failing(Op::Register, KLTCP_ERR_NOSOCKETLIB);
    const FixSummary summary = fixSelected();
    // The failed registration makes the listed device fail without any try. Since no handle was
    // obtained, nothing is unregistered.
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_THAT(logLines(), ElementsAre("Start fixing devices!", "Device count: 1!", "Network failed: -3491!",
                                        "", "Device KVT-FIX1: fail!", "pass: 0, fail: 1!", ""));
    EXPECT_EQ(device().unregistrations, 0u);
}

TEST_F(DeviceFixTest, ProcedureFailuresGiveTheirCodes) {
    struct Case {
        const char* name;
        void (*change)(kvt::devsim::DeviceConfig&);
        Op failingOp;
        std::string message;
    };
    // Cases that fail through their configuration alone use Op::Register as their fault op; their
    // expected messages come from the device checks.
    const Op none = Op::Register;
    const std::vector<Case> cases = {
        {"type", [](kvt::devsim::DeviceConfig& c) { c.type = 23; }, none, "Device type 23 is not affected!"},
        {"in use", [](kvt::devsim::DeviceConfig& c) { c.connected_pc = "LABPC-07"; }, none,
         "Device is connected to: LABPC-07!"},
        {"interface 3", [](kvt::devsim::DeviceConfig& c) { c.interface_type = 3; }, none,
         "Interface type 3 is not supported!"},
        {"interface 11", [](kvt::devsim::DeviceConfig& c) { c.interface_type = 11; }, none,
         "Interface type 11 is not supported!"},
        {"no connection", [](kvt::devsim::DeviceConfig&) {}, Op::Call,
         "Connection to device could not be established: -3288!"},
        {"no interface type", [](kvt::devsim::DeviceConfig&) {}, Op::ReadValue,
         "Interface type could not be read: -3288!"},
        {"no version", [](kvt::devsim::DeviceConfig&) {}, Op::ReadBlock,
         "Firmware version could not be read: -3288!"},
        {"no flash write", [](kvt::devsim::DeviceConfig&) {}, Op::WriteBlock,
         "Device could not be fixed: -3288!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = deviceConfig();
        c.change(config);
        useDevice(config);
        failing(c.failingOp, KLTCP_ERR_CONNTIMEOUT);
        // Each case clears the sink and searches the message anywhere in the lines.
        // openConnections at 0 shows that every failure path hung up.
        sink.lines.clear();
        FixCandidate candidate{"KVT-FIX1", 0};
        ActionContext action = context();
        DeviceFixProcedure(action, 3, {&candidate}, devices, FixMode::Selected);
        const auto lines = logLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end())
            << ::testing::PrintToString(lines);
        EXPECT_NE(candidate.result, 0);
        EXPECT_EQ(device().openConnections, 0u);
    }
}

TEST_F(DeviceFixTest, RemoteFixOfAnUnaffectedTypePassesWithoutRetry) {
    configure([](kvt::devsim::DeviceConfig& c) { c.type = 23; });
    const FixSummary summary = fixRemote();
    EXPECT_EQ(summary.passed, 1u);
    // A remote fix logs "Try: 1" without a device count, and type 23 counts as a pass after a
    // single try.
    EXPECT_THAT(logLines(), ElementsAre("Start fixing remote device KVT-FIX1!", "", "Try: 1",
                                        "Trying to fix device KVT-FIX1!", "Device type 23 is not affected!",
                                        "Device successfully fixed!", "", "Device KVT-FIX1: pass!",
                                        "pass: 1, fail: 0!", ""));
    EXPECT_FALSE(log.fileOpen()) << "the remote fix closes the log file";
}

TEST_F(DeviceFixTest, RemoteFixStopsAMeasurementOnlyAfterYes) {
    configure([](kvt::devsim::DeviceConfig& c) { c.measurement = Measurement::running; });
    // Answering no to the stop question fails the device after "Device needs to be fixed!" and
    // leaves the state word measuring.
    user.answers = {false};
    FixSummary summary = fixRemote();
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_THAT(user.questions, ElementsAre(kStopQuestion));
    EXPECT_THAT(logLines(),
                ElementsAre("Start fixing remote device KVT-FIX1!", "", "Try: 1",
                            "Trying to fix device KVT-FIX1!", "Current version: 2.6R3 (20.04.2011)!",
                            "Device needs to be fixed!", "Device is running a measurement!", "",
                            "Device KVT-FIX1: fail!", "pass: 0, fail: 1!", ""));
    EXPECT_EQ(device().memory.read(kStateWordAddress), kStateMeasuring);

    sink.lines.clear();
    user.questions.clear();
    // Yes stops the measurement and lets the fix go on; the following false declines the selfstart
    // offer.
    user.answers = {true, false};  // stop: yes; selfstart: no
    summary = fixRemote();
    EXPECT_EQ(summary.passed, 1u);
    EXPECT_THAT(user.questions, ElementsAre(kStopQuestion, kSelfstartQuestion));
    const auto lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Device KVT-FIX1 stopped!"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Device successfully fixed!"), lines.end());
}

TEST_F(DeviceFixTest, StopQuestionHintsWhyTheMeasurementCannotBeStartedAgain) {
    struct Case {
        const char* name;
        std::uint16_t interfaceType;
        std::uint32_t build;
        bool disk;
        std::string question;
        bool offersSelfstart;
    };
    const std::string hint = "\nHint: The measurement can not be started again by this program";
    // The hint is added for interface 4, for builds below 38819 and for no disk space, the last
    // with its reason. Only the restartable case also gets the selfstart question.
    const std::vector<Case> cases = {
        {"restartable", 6, 38819, true, kStopQuestion, true},
        {"interface 4", 4, 38819, true, kStopQuestion + hint + "!", false},
        {"old build", 6, 38818, true, kStopQuestion + hint + "!", false},
        {"no disk", 6, 38819, false, kStopQuestion + hint + " because there is no free disk space!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = deviceConfig();
        config.measurement = Measurement::running;
        config.interface_type = c.interfaceType;
        config.build = c.build;
        config.disk_space = c.disk;
        useDevice(config);
        user.questions.clear();
        user.answers = {true, false};
        fixRemote();
        ASSERT_FALSE(user.questions.empty());
        EXPECT_EQ(user.questions[0], c.question);
        EXPECT_EQ(user.questions.size(), c.offersSelfstart ? 2u : 1u);
        if (c.offersSelfstart) {
            EXPECT_EQ(user.questions[1], kSelfstartQuestion);
        }
    }
}

TEST_F(DeviceFixTest, SelfstartIsOfferedForAPatchedDeviceFromBuild38819On) {
    struct Case {
        std::uint32_t build;
        Measurement measurement;
        std::vector<std::string> questions;
    };
    // With the program patched both in flash and in RAM, the fix writes nothing. Build 38818 gets
    // no question, 38819 gets the offer, and a running measurement adds the hint.
    const std::vector<Case> cases = {
        {38818, Measurement::stopped, {}},
        {38819, Measurement::stopped, {kSelfstartQuestion}},
        {38819,
         Measurement::running,
         {std::string(kSelfstartQuestion) + "\nHint: There is already a running measurement!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        auto config = deviceConfig();
        config.program = FlashProgram::patched;
        config.loaded_program = FlashProgram::patched;
        config.build = c.build;
        config.measurement = c.measurement;
        useDevice(config);
        user.questions.clear();
        sink.lines.clear();
        const FixSummary summary = fixRemote();
        EXPECT_EQ(summary.passed, 1u);
        EXPECT_EQ(user.questions, c.questions);
        const auto lines = logLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Device is already running fixed software!"),
                  lines.end());
        EXPECT_TRUE(device().valueWrites.empty()) << "an already patched device is not touched";
    }
}

TEST_F(DeviceFixTest, SelfstartOutcomeIsShown) {
    struct Case {
        const char* name;
        bool selfstart;
        std::int32_t result;
        std::string message;
    };
    // The default device is idle, so the single true answers the selfstart question. takeMarker
    // sets the state word to 1 only when selfstart is on and the result is at least 0. Case two
    // leaves it at 0, and case three returns Result -1 in the response.
    const std::vector<Case> cases = {
        {"measures", true, 0, "Selfstart successfully performed!"},
        {"does not measure", false, 0,
         "No error occurred, but the device is not performing a measurement!\nMaybe the device has no "
         "selfstart "
         "configuration!"},
        {"fails", true, -1, "The selfstart could not be performed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = deviceConfig();
        config.selfstart = c.selfstart;
        config.selfstart_result = c.result;
        useDevice(config);
        user.messages.clear();
        user.answers = {true};
        fixRemote();
        EXPECT_THAT(user.messages, ElementsAre(c.message));
    }
}

TEST_F(DeviceFixTest, RemoteFixOfAnUnknownProgramPassesWithoutPatch) {
    configure([](kvt::devsim::DeviceConfig& c) { c.program = FlashProgram::unknown; });
    // An unknown program passes without a question and without any write.
    const FixSummary summary = fixRemote();
    EXPECT_EQ(summary.passed, 1u);
    EXPECT_THAT(user.questions, IsEmpty());
    EXPECT_TRUE(device().valueWrites.empty());
}

TEST_F(DeviceFixTest, RemoteFixRetriesOtherFailuresUpToFiveTries) {
    // Every call fails, but each try first asks for status, so statusRequests reaches kMaxTries.
    // "Try: 5" appears exactly once, and the fix never succeeds.
    failing(Op::Call, KLTCP_ERR_CONNTIMEOUT);
    const FixSummary summary = fixRemote();
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_EQ(device().statusRequests, kMaxTries);
    const auto lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Try: 5"), 1);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Device successfully fixed!"), lines.end());
}

}  // namespace
}  // namespace fixtool::testing
