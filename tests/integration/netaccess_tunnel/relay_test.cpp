// Our tunnel program, kvt-remote-access, started by the library: a device is
// described through it, its settings saved, then reached by name alone; a
// mebibyte file goes both ways and memory is read through the relay, straight
// or through an HTTP CONNECT proxy (ours, and tinyproxy). No child process
// is left.
#include <gtest/gtest.h>
#include <kltcp20.h>
#include <netvan20.h>

#include <memory>
#include <string>
#include <vector>

#include "connect_proxy.h"
#include "directory/device_directory.h"
#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/fleet.h"
#include "kvt/devsim/simulator.h"
#include "kvt/test/child_count.h"
#include "kvt/test/network_namespace.h"
#include "settings/device_settings.h"
#include "settings_text.h"
#include "tinyproxy_process.h"
#include "tunnel_environment.h"

namespace netvan::test {
namespace {

using kvt::test::childProcesses;

// The device serves the device port itself; only the relay's own addresses
// (127.0.1.x) are handed to the device link.
const char* const kRelayFleet = R"(
[device]
name = RelayDev
type = 24
address = 127.0.0.77
)";


class RelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tunnelEnvironment();
        if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
        KLTCP_AddIPResolverData("kvt-test-unused", "");
        kvt::devsim::FleetError fleetError;
        const auto fleet = kvt::devsim::parse_fleet(kRelayFleet, fleetError);
        ASSERT_TRUE(fleet);
        kvt::devsim::SimulatorOptions options;
        options.broadcast_listener = false;
        simulator = std::make_unique<kvt::devsim::Simulator>(*fleet, kvt::devsim::device_protocol(), options);
        std::string error;
        ASSERT_TRUE(simulator->start(error)) << error;
        ASSERT_EQ(Ether_RegisterToNet("PC", 0, 1, 0, "1200", &registration), 0);
    }
    void TearDown() override {
        Ether_DeleteDevice("RelayDev");
        if (registration != 0xFFFFFFFFu) Ether_UnRegisterFromNet("PC", 1, 0, registration);
        EXPECT_TRUE(childProcesses().empty()) << "a tunnel process was left behind";
    }

    static std::string settings(const std::string& extra = {}) { return tunnelSettings("127.0.0.77", "0.0.0.0", extra); }

    // Opens the device by name (its tunnel starts), moves a mebibyte file both
    // ways and reads memory, then ends the tunnel.
    // Children that were there before (a proxy) are left out of the count.
    void useByNameThroughTheTunnel() {
        const auto before = childProcesses();
        const std::int32_t session = Ether_Open("RelayDev");
        ASSERT_GT(session, 0);
        EXPECT_EQ(childProcesses().size(), before.size() + 1) << "the tunnel started by itself";
        const auto entry = deviceDirectory().findEntry("RelayDev");
        ASSERT_TRUE(entry);
        EXPECT_NE(entry->resolverText.find("alias=127.0.1."), std::string::npos) << entry->resolverText;

        std::vector<std::uint8_t> contents(1 << 20);
        for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        const auto connection = static_cast<std::uint32_t>(session);
        ASSERT_EQ(KLTCP_WriteToFile(connection, contents.data(), static_cast<std::uint32_t>(contents.size()),
                                    "/mnt/intern/big.bin"),
                  0);
        std::vector<std::uint8_t> back(contents.size());
        std::uint32_t length = static_cast<std::uint32_t>(back.size());
        ASSERT_EQ(KLTCP_ReadFileToMem(connection, "/mnt/intern/big.bin", 0, back.data(), &length), 0);
        EXPECT_EQ(length, contents.size());
        EXPECT_TRUE(back == contents) << "the file came back byte for byte";
        std::uint16_t value = 0;
        EXPECT_EQ(Ether_ReadValue(session, 0x10, &value), 0);
        Ether_Close(session);

        EXPECT_EQ(Ether_DeselectDevice("RelayDev"), 0);
        EXPECT_EQ(childProcesses(), before);
    }

    // The device described through the relay with its TCP connections
    // through the proxy at `port` (user "user"), then used by name.
    void describeAndUseThroughProxy(std::uint16_t port, const char* password) {
        DEVICE_DESCRIPTION description{};
        ASSERT_EQ(Ether_GetDeviceDescriptionEx(static_cast<std::int32_t>(registration),
                                               proxySettings(port, password).c_str(), &description),
                  0);
        EXPECT_STREQ(description.deviceName, "RelayDev");
        useByNameThroughTheTunnel();
    }

    // With credentials the proxy refuses, the relay takes the connection but
    // the device behind the proxy is never reached, so the first command fails.
    void expectNoCommandThroughProxy(std::uint16_t port, const char* password) {
        DEVICE_DESCRIPTION description{};
        ASSERT_EQ(Ether_GetDeviceDescriptionEx(static_cast<std::int32_t>(registration),
                                               proxySettings(port, password).c_str(), &description),
                  0)
            << "the status goes direct";
        const std::int32_t session = Ether_Open("RelayDev");
        if (session > 0) {
            std::uint16_t value = 0;
            EXPECT_LT(Ether_ReadValue(session, 0x10, &value), 0);
            Ether_Close(session);
        }
        Ether_DeselectDevice("RelayDev");
    }

    static std::string proxySettings(std::uint16_t port, const char* password) {
        return settings(member("ProxyAddr", str("127.0.0.1")) +
                        member("ProxyPort", "<i4>" + std::to_string(port) + "</i4>") + member("ProxyUser", str("user")) +
                        member("ProxyPwd", str(password)));
    }

    std::unique_ptr<kvt::devsim::Simulator> simulator;
    std::uint32_t registration = 0xFFFFFFFFu;
};

TEST_F(RelayTest, DescribedThroughTheRelayThenReachedByName) {
    DEVICE_DESCRIPTION description{};
    ASSERT_EQ(Ether_GetDeviceDescriptionEx(static_cast<std::int32_t>(registration), settings().c_str(), &description),
              0);
    EXPECT_STREQ(description.deviceName, "RelayDev");
    EXPECT_TRUE(childProcesses().empty()) << "the temporary tunnel ended";
    ASSERT_TRUE(loadSettings("RelayDev"));
    useByNameThroughTheTunnel();
}

TEST_F(RelayTest, TcpGoesThroughAnHttpConnectProxy) {
    ConnectProxy proxy("Basic dXNlcjpwdw==");  // user:pw
    ASSERT_NE(proxy.port(), 0);
    describeAndUseThroughProxy(proxy.port(), "pw");
    const std::vector<std::string> targets = proxy.targets();
    ASSERT_FALSE(targets.empty());
    for (const std::string& target : targets) EXPECT_EQ(target, "127.0.0.77:1200");
    EXPECT_EQ(proxy.refused(), 0);
}

TEST_F(RelayTest, AProxyThatRefusesTheCredentialsLetsNoCommandThrough) {
    ConnectProxy proxy("Basic c29tZW9uZTplbHNl");
    expectNoCommandThroughProxy(proxy.port(), "wrong");
    EXPECT_GT(proxy.refused(), 0);
    EXPECT_TRUE(proxy.targets().empty());
}

// The same two through tinyproxy, an HTTP proxy this team did not write.
TEST_F(RelayTest, TcpGoesThroughTinyproxy) {
    TinyproxyProcess proxy("user", "pw");
    ASSERT_NE(proxy.port(), 0) << "tinyproxy did not start (scripts/setup.sh installs it)";
    describeAndUseThroughProxy(proxy.port(), "pw");
    const std::vector<std::string> targets = proxy.requested();
    ASSERT_FALSE(targets.empty());
    for (const std::string& target : targets) EXPECT_EQ(target, "127.0.0.77:1200");
    EXPECT_EQ(proxy.established(), static_cast<int>(targets.size()));
}

TEST_F(RelayTest, TinyproxyRefusingTheCredentialsLetsNoCommandThrough) {
    TinyproxyProcess proxy("user", "pw");
    ASSERT_NE(proxy.port(), 0) << "tinyproxy did not start (scripts/setup.sh installs it)";
    expectNoCommandThroughProxy(proxy.port(), "wrong");
    EXPECT_FALSE(proxy.requested().empty()) << "the relay asked the proxy";
    EXPECT_EQ(proxy.established(), 0);
}

}  // namespace
}  // namespace netvan::test
