// The reconfiguration command: the files it writes, the fall-back to the
// internal storage, the waits, and the reading of the device's answer.
#include "fixtool/reconfigure_command.h"

#include <gmock/gmock.h>

#include "action_fixture.h"
#include "fixtool/device_words.h"
#include "kvt/xmlrpc/exception.h"

namespace fixtool::testing {
namespace {

using ::testing::ElementsAre;
using Kind = SelfstartResponse::Kind;
using Op = ScriptedDevice::Op;

// Wraps a value in the methodResponse, params and param envelope that a complete answer carries;
// the "no parameter end" row passes the value without it and expects Invalid.
std::string response(std::string_view value) {
    return "<?xml version=\"1.0\"?>\n<methodResponse>\n<params>\n<param>\n" + std::string(value) +
           "\n</param>\n</params>\n</methodResponse>\n";
}

// Reads the table as the reader's rules: the Result member may be typed i4 or int and may follow
// other members, the name must match in case, a non-number inside i4 is Invalid, an untyped value
// is an XML-RPC type error, and every Invalid row carries result 0.
TEST(SelfstartResponseTest, ReadsTheResultMemberOfTheParameterStruct) {
    struct Case {
        const char* name;
        std::string text;
        Kind kind;
        std::int32_t result;
    };
    const std::vector<Case> cases = {
        {"result 0",
         response("<value><struct><member><name>Result</name><value><i4>0</i4></value></member>"
                  "</struct></value>"),
         Kind::Result, 0},
        {"result -1 with int tag",
         response("<value><struct><member><name>Result</name><value><int>-1</int>"
                  "</value></member></struct></value>"),
         Kind::Result, -1},
        {"further members",
         response("<value><struct><member><name>A</name><value>x</value></member><member><name>"
                  "Result</name><value><i4>7</i4></value></member></struct></value>"),
         Kind::Result, 7},
        {"short value tag", response("<va><st><me><na>Result</na><va><i4>0</i4></va></me></st></va>"),
         Kind::Invalid, 0},
        {"no parameter end",
         "<value><struct><member><name>Result</name><value><i4>0</i4></value></member>"
         "</struct></value>",
         Kind::Invalid, 0},
        {"not a struct", response("<value><i4>0</i4></value>"), Kind::Invalid, 0},
        {"no Result member",
         response("<value><struct><member><name>result</name><value><i4>0</i4></value>"
                  "</member></struct></value>"),
         Kind::Invalid, 0},
        {"broken value",
         response("<value><struct><member><name>Result</name><value><i4>x</i4></value></member>"
                  "</struct></value>"),
         Kind::Invalid, 0},
        {"Result of another type",
         response("<value><struct><member><name>Result</name><value>ok</value></member>"
                  "</struct></value>"),
         Kind::XmlRpcError, KvtXmlRpc::kXmlRpcTypeError},
        {"empty", "", Kind::Invalid, 0},
    };
    // SCOPED_TRACE puts the row's name into any failure message, so a failing row can be found in
    // the table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SelfstartResponse read = readSelfstartResponse(c.text);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.result, c.result);
    }
    // Index 8 is the "Result of another type" row; inserting or reordering rows above it changes
    // which row this line checks.
    EXPECT_EQ(readSelfstartResponse(cases[8].text).errorText, "type error");
}

// Each reconfigure() call builds a fresh ActionContext from the fixture's state and runs the
// command with the arguments 3 and "KVT-FIX1".
class ReconfigureTest : public ActionTest {
  protected:
    std::int32_t reconfigure() {
        ActionContext action = context();
        return ReconfigureCommand(action, 3, "KVT-FIX1");
    }
    // Takes a plain function pointer, so only capture-free lambdas fit; the default configuration
    // is copied, changed and installed, and the tests set device().fault only after calling this.
    void configure(void (*change)(kvt::devsim::DeviceConfig&)) {
        auto config = deviceConfig();
        change(config);
        useDevice(config);
    }
    // Every file the tool writes, in order, as the device received it.
    std::vector<std::string> writtenFiles;
    // Returning nullopt lets the scripted device carry out the operation itself; the hooks in
    // other tests return a code instead to replace the operation's result.
    void recordWrites() {
        device().fault = [this](Op op, std::uint32_t,
                                const std::string& path) -> std::optional<std::int32_t> {
            if (op == Op::WriteFile) writtenFiles.push_back(path);
            return std::nullopt;
        };
    }
};

// The first log line of every run in which the command file was accepted; runs that fail before
// that point never log it.
const char* const kIssued = "Command issued, waiting at least 20s for the device to restart.";

TEST_F(ReconfigureTest, CommandAndMarkerGoToTheCardAndTheMeasurementRuns) {
    recordWrites();
    std::string command;
    // Replaces the hook that recordWrites installed, keeping its write recording and also
    // snapshotting the command file's contents at the moment the tool reads the file back.
    device().fault = [&](Op op, std::uint32_t, const std::string& path) -> std::optional<std::int32_t> {
        if (op == Op::WriteFile) writtenFiles.push_back(path);
        if (op == Op::ReadFile && path == "/mnt/pcmcia/xmlrpccmd.call") command = device().files[path];
        return std::nullopt;
    };

    EXPECT_EQ(reconfigure(), 0);

    // The marker is written only after the command file, so the device never sees a marker without
    // a finished command.
    EXPECT_THAT(writtenFiles, ElementsAre("/mnt/pcmcia/xmlrpccmd.call", "/mnt/pcmcia/xmlrpccmd.call.valid"));
    EXPECT_EQ(command, kReconfigureCommandText);
    EXPECT_THAT(logLines(), ElementsAre(kIssued, "Selfstart successfully performed!"));
    // clock.slept is the fake clock's total sleep time, so no real time passes while the restart
    // pause is checked.
    EXPECT_GE(clock.slept, kRestartPauseMs);
    // The command closes its connection on success as well as on failure (see the last test).
    EXPECT_EQ(device().openConnections, 0u);
}

// The card copy is written and read back; when the card is missing the tool repeats the write and
// read-back on internal storage, writes the marker only there, and reads the answer file twice
// from internal storage.
TEST_F(ReconfigureTest, WithoutACardTheInternalStorageIsUsed) {
    configure([](kvt::devsim::DeviceConfig& config) { config.card = false; });
    recordWrites();
    std::vector<std::string> reads;
    device().fault = [&](Op op, std::uint32_t, const std::string& path) -> std::optional<std::int32_t> {
        if (op == Op::WriteFile) writtenFiles.push_back(path);
        if (op == Op::ReadFile) reads.push_back(path);
        return std::nullopt;
    };

    EXPECT_EQ(reconfigure(), 0);

    EXPECT_THAT(writtenFiles, ElementsAre("/mnt/pcmcia/xmlrpccmd.call", "/mnt/intern/xmlrpccmd.call",
                                          "/mnt/intern/xmlrpccmd.call.valid"));
    EXPECT_THAT(reads, ElementsAre("/mnt/pcmcia/xmlrpccmd.call", "/mnt/intern/xmlrpccmd.call",
                                   "/mnt/intern/xmlrpccmd.response", "/mnt/intern/xmlrpccmd.response"));
    EXPECT_THAT(logLines(), ElementsAre(kIssued, "Selfstart successfully performed!"));
}

// Every read-back of a .call file fails, so neither storage keeps the command; the code is
// returned before kIssued and no restart wait happens.
TEST_F(ReconfigureTest, CommandFileThatNoStorageKeepsIsReported) {
    device().fault = [](Op op, std::uint32_t, const std::string& path) -> std::optional<std::int32_t> {
        if (op == Op::ReadFile && path.ends_with(".call")) return KLTCP_ERR_NOTFOUND;
        return std::nullopt;
    };
    EXPECT_EQ(reconfigure(), KLTCP_ERR_NOTFOUND);
    EXPECT_THAT(logLines(), ElementsAre("Command file could not be copied to device!"));
}

// The lower bound requires the full answer wait; the upper bound allows at most one retry pause
// beyond it, so the answer is polled in retry-pause steps until the wait is used up.
TEST_F(ReconfigureTest, DeviceThatNeverAnswersIsGivenTwentyPlusFiftySeconds) {
    configure([](kvt::devsim::DeviceConfig& config) { config.response = false; });
    EXPECT_EQ(reconfigure(), kResponseMissing);
    EXPECT_THAT(logLines(), ElementsAre(kIssued, "Device does not acknowledge the command!"));
    EXPECT_GE(clock.slept, kRestartPauseMs + kAnswerWaitMs);
    EXPECT_LT(clock.slept, kRestartPauseMs + kAnswerWaitMs + kRetryPauseMs + 1);
}

// Only the first Call, made before the restart, succeeds; reconnecting keeps failing for the whole
// answer wait before the timeout code is returned.
TEST_F(ReconfigureTest, DeviceThatCannotBeReachedAgainIsReportedAfterFiftySeconds) {
    int calls = 0;
    device().fault = [&](Op op, std::uint32_t, const std::string&) -> std::optional<std::int32_t> {
        if (op == Op::Call && ++calls > 1) return KLTCP_ERR_CONNTIMEOUT;
        return std::nullopt;
    };
    EXPECT_EQ(reconfigure(), KLTCP_ERR_CONNTIMEOUT);
    EXPECT_THAT(logLines(), ElementsAre(kIssued, "Connection to device could not be established: -3288!"));
    EXPECT_GE(clock.slept, kRestartPauseMs + kAnswerWaitMs);
}

TEST_F(ReconfigureTest, AnswersOfTheDeviceGiveTheirCodesAndMessages) {
    const std::string validValue =
        "<value><struct><member><name>Result</name><value><i4>0</i4></value></member></struct></value>";
    struct Case {
        const char* name;
        std::int32_t selfstartResult;
        bool selfstart;
        std::string responseText;  // empty: the device's own answer
        std::int32_t code;
        std::vector<std::string> log;
    };
    // A valid answer padded to exactly the 999 bytes that one read takes.
    std::string fullBuffer = response(validValue);
    // Spaces go in before the closing tag, so the document stays well-formed while it grows to
    // kResponseCapacity bytes; the "1000 bytes" row adds one more byte and expects
    // KLTCP_MORE_DATA.
    fullBuffer.insert(fullBuffer.find("</methodResponse>"), kResponseCapacity - fullBuffer.size(), ' ');
    const std::vector<Case> cases = {
        {"result -1", -1, true, "", -1, {kIssued, "Start of measurement failed: -1!"}},
        {"no selfstart",
         0,
         false,
         "",
         kNotMeasuring,
         {kIssued, "No error occurred, but the device is not performing a measurement!",
          "Maybe the device has no selfstart configuration!"}},
        {"999 bytes", 0, true, fullBuffer, 0, {kIssued, "Selfstart successfully performed!"}},
        {"1000 bytes",
         0,
         true,
         fullBuffer + " ",
         KLTCP_MORE_DATA,
         {kIssued, "Response could not be read: -3266!"}},
        {"short value tag",
         0,
         true,
         response("<va><st><me><na>Result</na><va><i4>0</i4></va></me></st></va>"),
         kResponseInvalid,
         {kIssued, "The format of the response is invalid!"}},
        {"Result as text",
         0,
         true,
         response("<value><struct><member><name>Result</name><value>0</value></member></struct></value>"),
         KvtXmlRpc::kXmlRpcTypeError,
         {kIssued, "type error-4303!"}},
    };
    // Guards the two boundary rows: if the padding did not reach exactly kResponseCapacity, they
    // would no longer test the limit.
    ASSERT_EQ(fullBuffer.size(), kResponseCapacity);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = deviceConfig();
        config.selfstart_result = c.selfstartResult;
        config.selfstart = c.selfstart;
        // A fresh device for each row, so the selfstart settings and responseText of one row do
        // not carry over into the next.
        useDevice(config);
        device().responseText = c.responseText;
        // Clearing the sink makes each row's log compare on its own.
        sink.lines.clear();
        EXPECT_EQ(reconfigure(), c.code);
        EXPECT_EQ(logLines(), c.log);
    }
}

// Each failure happens before the command is issued: it ends the command with the failure's code
// and a single log line, no kIssued, and a closed connection.
TEST_F(ReconfigureTest, FailuresBeforeTheRestartEndTheCommand) {
    struct Case {
        Op op;
        std::string path;
        std::uint32_t address;
        const char* message;
    };
    const std::vector<Case> cases = {
        {Op::Call, "", 0, "Connection to device could not be established: -3268!"},
        {Op::ReadValue, "", kStateWordAddress, "Device state could not be read: -3268!"},
        {Op::WriteFile, "/mnt/pcmcia/xmlrpccmd.call", 0,
         "Command file could not be copied to device: -3268!"},
        {Op::WriteFile, "/mnt/pcmcia/xmlrpccmd.call.valid", 0, "Command file could not be confirmed: -3268!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        useDevice(deviceConfig());
        sink.lines.clear();
        device().fault = [&](Op op, std::uint32_t address,
                             const std::string& path) -> std::optional<std::int32_t> {
            // An empty path in the row matches any path, and address 0 stands for the operations
            // that take no address, so exactly one step fails per row.
            if (op == c.op && (c.path.empty() || path == c.path) && address == c.address)
                return KLTCP_ERR_UNRESOLVED;
            return std::nullopt;
        };
        EXPECT_EQ(reconfigure(), KLTCP_ERR_UNRESOLVED);
        EXPECT_THAT(logLines(), ElementsAre(c.message));
        EXPECT_EQ(device().openConnections, 0u);
    }
}

}  // namespace
}  // namespace fixtool::testing
