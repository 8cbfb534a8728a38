// The remote access tunnel through the library's exports, with the stand-in
// tunnel program: command line, report checks, start by the status query,
// deselect and delete. Every test checks that no child process is left.
#include <gtest/gtest.h>
#include <kltcp20.h>
#include <netvan20.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "directory/device_directory.h"
#include "kvt/test/child_count.h"
#include "kvt/test/temp_folder.h"
#include "session_fixture.h"
#include "settings/device_settings.h"
#include "tunnel/tunnel_control.h"
#include "settings_text.h"
#include "tunnel_environment.h"

namespace netvan::test {
namespace {

using kvt::test::childProcesses;

// Every tunnel test describes a device whose remote side is far-away.example with local address
// 0.0.0.0. The extra text is passed on to tunnelSettings, so a test can add members such as
// DevicePwd.
std::string settingsXml(const std::string& extra = {}) { return tunnelSettings("far-away.example", "0.0.0.0", extra); }

class TunnelTest : public SessionTest {
  protected:
    void SetUp() override {
        // This is called before SessionTest::SetUp so the shared environment exists before the
        // library's initialisation and settings store first look at it.
        tunnelEnvironment();
        setenv("KVT_STANDIN_RECORD", recordFile().c_str(), 1);
        setenv("KVT_STANDIN_REPORT", "127.0.0.5", 1);
        setenv("KVT_STANDIN_MODE", "report", 1);
        SessionTest::SetUp();
    }
    void TearDown() override {
        // Deleting Dev1 first ends any tunnel a test left running, including one that stopped at
        // an ASSERT, before the child process check below runs.
        Ether_DeleteDevice("Dev1");
        SessionTest::TearDown();
        // The wait for a report is kept in the shared tunnelServices object. One test lowers it to
        // 500 ms, and without this reset later tests would keep the short wait.
        tunnelServices().reportWaitMs = 30000;
        unsetenv("KVT_STANDIN_RECORD");
        unsetenv("KVT_STANDIN_REPORT");
        unsetenv("KVT_STANDIN_MODE");
        EXPECT_TRUE(childProcesses().empty()) << "a tunnel process was left behind";
        EXPECT_EQ(reportsLeft(), 0) << "every report is deleted after reading";
    }

    std::string recordFile() const { return folder.file("record"); }
    // The arguments the stand-in was started with (after the program path).
    std::vector<std::string> recordedArguments() const {
        std::ifstream in(recordFile(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> arguments;
        // The record holds each argument ended by a NUL, then one more NUL, then the standard
        // input, and the loop stops at a NUL where an argument would start. For example
        // "-s\0far\0\0in" gives {"-s", "far"}. A missing file reads as empty text and gives no
        // arguments.
        std::size_t at = 0;
        while (at < text.size() && text[at] != '\0') {
            const std::size_t end = text.find('\0', at);
            arguments.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return arguments;
    }
    std::string recordedInput() const {
        std::ifstream in(recordFile(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first pair of NULs ends the argument list, so what follows is what the program read
        // on standard input. Without such a pair the result is empty.
        const std::size_t end = text.find(std::string(1, '\0') + '\0');
        return end == std::string::npos ? std::string() : text.substr(end + 2);
    }
    std::int32_t describe(const std::string& xml, DEVICE_DESCRIPTION& description) {
        return Ether_GetDeviceDescriptionEx(static_cast<std::int32_t>(registration), xml.c_str(), &description);
    }
    static int reportsLeft() {
        int count = 0;
        // Counts the reports left in the shared report folder. The file "kvt REMOTE
        // DeviceAccess.info" is not counted, so only other .info files raise the count.
        for (const auto& file : std::filesystem::directory_iterator(tunnelEnvironment().reportFolder))
            if (file.path().extension() == ".info" && file.path().filename() != "kvt REMOTE DeviceAccess.info") ++count;
        return count;
    }
    // The -r argument is the report folder with a trailing slash, as the first test expects it on
    // the command line.
    std::string reportFolderArgument() const { return tunnelEnvironment().reportFolder + "/"; }

    // Each test gets a fresh folder, so a record file exists only if this test started the
    // program.
    kvt::test::TempFolder folder{"netvan-tunnel-test"};
};

TEST_F(TunnelTest, DescriptionThroughATunnelSavesTheSettingsAndLaterCallsStartTheTunnel) {
    DEVICE_DESCRIPTION description{};
    ASSERT_EQ(describe(settingsXml(), description), 0);
    EXPECT_STREQ(description.deviceName, "Dev1");
    EXPECT_EQ(recordedArguments(), (std::vector<std::string>{"-s", "far-away.example", "-r", reportFolderArgument()}))
        << "the minimal command line";
    EXPECT_TRUE(childProcesses().empty()) << "the temporary tunnel ends with the description";

    // The description saved the settings under the device name, and their tunnel member keeps the
    // remote address.
    const auto saved = loadSettings("Dev1");
    ASSERT_TRUE(saved);
    KvtXmlRpc::XmlRpcVariant tunnel;
    ASSERT_TRUE(saved->tunnel(tunnel));
    EXPECT_EQ(tunnel["RemoteAddr"].asString(), "far-away.example");

    // The status query starts the tunnel by itself, once.
    std::filesystem::remove(recordFile());
    ETHER_STATUS_RECORD status{};
    ASSERT_EQ(Ether_GetStatus("Dev1", &status), 0);
    EXPECT_EQ(childProcesses().size(), 1u);
    EXPECT_FALSE(recordedArguments().empty());
    const auto entry = deviceDirectory().findEntry("Dev1");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->resolverText, "[Dev1]\r\nalias=127.0.0.5\r\nlastknownip=127.0.0.5\r\n");
    ASSERT_EQ(Ether_GetStatus("Dev1", &status), 0);
    EXPECT_EQ(childProcesses().size(), 1u) << "a running tunnel is not started again";

    // Deselect ends it; the next query starts it again.
    EXPECT_EQ(Ether_DeselectDevice("Dev1"), 0);
    EXPECT_TRUE(childProcesses().empty());
    ASSERT_EQ(Ether_GetStatus("Dev1", &status), 0);
    EXPECT_EQ(childProcesses().size(), 1u);

    // Delete ends it and forgets the settings.
    Ether_DeleteDevice("Dev1");
    EXPECT_TRUE(childProcesses().empty());
    EXPECT_FALSE(loadSettings("Dev1"));
    EXPECT_FALSE(deviceDirectory().findEntry("Dev1"));
}

TEST_F(TunnelTest, ThePasswordReachesTheProgramAsItsDigestOnTheCommandLineOrOnStandardInput) {
    DEVICE_DESCRIPTION description{};
    ASSERT_EQ(describe(settingsXml(member("DevicePwd", str("secret"))), description), 0);
    // A password grows the command line from four arguments to six: -s, the address, -p, the
    // 32-character digest, -r and the folder.
    std::vector<std::string> arguments = recordedArguments();
    ASSERT_EQ(arguments.size(), 6u);
    EXPECT_EQ(arguments[2], "-p");
    EXPECT_EQ(arguments[3].size(), 32u) << "the digest, never the password";
    const std::string digest = arguments[3];

    // The second description overwrites the record. With PasswordOnStdin the argument after -p
    // becomes "-", and the same digest arrives on standard input followed by a line feed.
    ASSERT_EQ(describe(settingsXml(member("DevicePwd", str("secret")) +
                                   member("PasswordOnStdin", "<boolean>1</boolean>")),
                       description),
              0);
    arguments = recordedArguments();
    ASSERT_EQ(arguments.size(), 6u);
    EXPECT_EQ(arguments[3], "-");
    EXPECT_EQ(recordedInput(), digest + "\n");
}

TEST_F(TunnelTest, InvalidSettingsStartNothing) {
    // Each text must be refused with -6 before any process starts. The cases are: port 65536, one
    // above the 16-bit range; AllowFTP given a string; a bare struct with only RemoteAddr; an
    // unterminated document; 100000 opening brackets; and an empty text.
    const std::string cases[] = {
        settingsXml(member("ProxyAddr", str("proxy")) + member("ProxyPort", "<i4>65536</i4>")),
        settingsXml(member("AllowFTP", str("yes"))),
        "<value><struct>" + member("RemoteAddr", str("x")) + "</struct></value>",
        "<value><struct><member>",
        std::string(100000, '<'),
        "",
    };
    for (const std::string& xml : cases) {
        DEVICE_DESCRIPTION description{};
        EXPECT_EQ(describe(xml, description), -6) << xml.substr(0, 80);
        // Only a started program writes the record and the folder is fresh, so a missing file
        // shows that nothing ran.
        EXPECT_FALSE(std::filesystem::exists(recordFile())) << "no process was started";
    }
    EXPECT_EQ(Ether_GetDeviceDescriptionEx(0, nullptr, nullptr), -9);
}

TEST_F(TunnelTest, ReportsThatAreNoCanonicalAddressEndTheTunnel) {
    // None of these is a canonical dotted address. They are a leading zero, a trailing line feed,
    // overlong digit runs, negative parts, an empty report and a part above 255. Each one makes
    // the description fail with -5 and ends the tunnel.
    const std::string reports[] = {"192.168.010.5", "192.168.10.5\n", std::string(100, '1'), std::string(5000, '7'),
                                   "-1.-1.-1.-1", "", "999.1.1.1"};
    for (const std::string& report : reports) {
        setenv("KVT_STANDIN_REPORT", report.c_str(), 1);
        DEVICE_DESCRIPTION description{};
        EXPECT_EQ(describe(settingsXml(), description), -5) << report.substr(0, 20);
        EXPECT_TRUE(childProcesses().empty());
    }
}

TEST_F(TunnelTest, AProgramThatEndsAtOnceOrNeverReportsIsEndedAndReported) {
    // A short wait keeps the silent case fast, and TearDown puts 30000 back.
    tunnelServices().reportWaitMs = 500;  // the full wait is covered once below
    for (const char* mode : {"exit", "silent"}) {
        setenv("KVT_STANDIN_MODE", mode, 1);
        DEVICE_DESCRIPTION description{};
        EXPECT_EQ(describe(settingsXml(), description), -103) << mode;
        EXPECT_TRUE(childProcesses().empty()) << mode;
    }
}

TEST_F(TunnelTest, NoReportWithinThirtySeconds) {
    setenv("KVT_STANDIN_MODE", "silent", 1);
    DEVICE_DESCRIPTION description{};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(describe(settingsXml(), description), -103);
    // The default wait of 30000 ms applies here, so the failing call must take at least 30
    // seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(childProcesses().empty());
}

TEST_F(TunnelTest, AFailedStartByTheStatusQueryIsReturnedAndLeavesNoProcess) {
    DEVICE_DESCRIPTION description{};
    ASSERT_EQ(describe(settingsXml(), description), 0);
    // The description succeeded with a good report. This report has a leading zero, so the tunnel
    // start made by the status query fails with -5.
    setenv("KVT_STANDIN_REPORT", "192.168.010.5", 1);
    ETHER_STATUS_RECORD status{};
    EXPECT_EQ(Ether_GetStatus("Dev1", &status), -5);
    EXPECT_TRUE(childProcesses().empty());
    const auto entry = deviceDirectory().findEntry("Dev1");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->tunnelProcess, kNoTunnelProcess);
    EXPECT_FALSE(entry->tunnelCommand.empty()) << "the next query tries again";
}

TEST_F(TunnelTest, SavedResolverDataStaysInForce) {
    DeviceSettings settings("Far1");
    // Far1 has saved resolver text before data is added, so its saved text stays in force and no
    // directory entry is made for it.
    settings.takeResolverText("[Far1]\r\nalias=127.0.0.6\r\n");
    saveSettings(settings);
    Ether_AddIPResolverData("Far1", "[Far1]\r\nalias=127.0.0.7\r\n");
    char text[350] = {};
    KLTCP_GetIPResolverData("Far1", text, sizeof text);
    EXPECT_EQ(std::string(text).find("127.0.0.7"), std::string::npos) << "the device link was not called";
    EXPECT_FALSE(deviceDirectory().findEntry("Far1"));

    // Near1 has no saved settings, so its added data reaches KLTCP_GetIPResolverData.
    Ether_AddIPResolverData("Near1", "[Near1]\r\nalias=127.0.0.7\r\n");
    ASSERT_EQ(KLTCP_GetIPResolverData("Near1", text, sizeof text), 0);
    EXPECT_NE(std::string(text).find("127.0.0.7"), std::string::npos);
    // These null arguments only have to return, and their results are not checked.
    Ether_AddIPResolverData(nullptr, "x");
    Ether_AddIPResolverData("x", nullptr);
    Ether_DeleteDevice("Far1");
    Ether_DeleteDevice("Near1");
}

TEST_F(TunnelTest, DeselectingAnUnknownDeviceIsNoFailure) {
    // Deselecting an unknown name returns 0; only a null name is refused with -9.
    EXPECT_EQ(Ether_DeselectDevice("Nobody"), 0);
    EXPECT_EQ(Ether_DeselectDevice(nullptr), -9);
    EXPECT_EQ(Ether_DeleteDevice(nullptr), -9);
}

}  // namespace
}  // namespace netvan::test
