// Opening connections with NetCall against simulated devices: the address
// sources, the port rule, the name's first word, unknown registrations and
// the bookkeeping of last known addresses.
#include <gtest/gtest.h>
#include <kltcp20.h>

#include <string>

#include "simulated_device.h"

namespace kltcp::test {
namespace {

// The platform's error number of a refused connection.
constexpr int ConnectionRefused = 10061;

class NetCallTest : public SimulatorTest {
  protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        if (!IsSkipped()) start();
    }
    int32_t call(const char* name, const std::string& portText, std::uint32_t& connection) {
        const int32_t status = NetCall(registration, name, portText.c_str(), &connection);
        if (connection != KLTCP_NO_CONNECTION) connections.push_back(connection);
        return status;
    }
    std::string peerOf(std::uint32_t connection) {
        char text[16] = {};
        EXPECT_EQ(KLTCP_GetPeerIP(connection, text), 0);
        return text;
    }
    std::string resolverText(const char* name) {
        char text[256] = {};
        EXPECT_EQ(KLTCP_GetIPResolverData(name, text, sizeof text), 0);
        return text;
    }
};

// Each way of naming a device reaches the device that answers to it.
struct NamingCase {
    const char* name;
    const char* deviceName;
    const char* expectedPeer;
};

class NetCallNamingTest : public NetCallTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(NetCallNamingTest, ConnectsToTheNamedDevice) {
    std::uint32_t connection = KLTCP_NO_CONNECTION;
    ASSERT_EQ(call(GetParam().deviceName, port(), connection), 0);
    EXPECT_EQ(peerOf(connection), GetParam().expectedPeer);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NetCallNamingTest,
    ::testing::Values(NamingCase{"AddressText", "127.0.0.6", "127.0.0.6"},
                      NamingCase{"DeviceNameByStatusBroadcast", "Dev2", "127.0.0.6"},
                      NamingCase{"OnlyTheFirstWordCounts", "127.0.0.5 127.0.0.6", "127.0.0.5"},
                      NamingCase{"FirstWordOfADeviceName", "Dev1 on the left", "127.0.0.5"}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(NetCallTest, PortTextMustReadBackIdentically) {
    std::uint32_t connection = 0;
    // With a leading zero the text is looked up as a service name, which
    // gives port 0: the device is found but refuses.
    EXPECT_EQ(call("Dev1", "0" + port(), connection), KLTCP_SOCKET_ERROR(ConnectionRefused));
    EXPECT_EQ(connection, KLTCP_NO_CONNECTION);
    EXPECT_EQ(call("Dev1", port(), connection), 0);
}

TEST_F(NetCallTest, UnknownRegistrationIsRefusedAfterTheConnect) {
    std::uint32_t connection = 0;
    EXPECT_EQ(NetCall(registration + 100, "127.0.0.5", port().c_str(), &connection), KLTCP_ERR_NOREG);
    EXPECT_EQ(connection, KLTCP_NO_CONNECTION);
}

TEST_F(NetCallTest, MissingArgumentsAreRefused) {
    std::uint32_t connection = 0;
    EXPECT_EQ(NetCall(registration, nullptr, port().c_str(), &connection), KLTCP_ERR_NULLARG);
    EXPECT_EQ(connection, KLTCP_NO_CONNECTION);
    EXPECT_EQ(NetCall(registration, "Dev1", nullptr, &connection), KLTCP_ERR_NULLARG);
    EXPECT_EQ(NetCall(registration, "Dev1", port().c_str(), nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_Call(registration, nullptr, port().c_str(), &connection), KLTCP_ERR_NULLARG);
    connection = 0;
    EXPECT_EQ(KLTCP_Call(registration, "127.0.0.5", port().c_str(), &connection), 0);
    connections.push_back(connection);
}

TEST_F(NetCallTest, StaleLastKnownAddressIsReplacedThroughTheAlias) {
    KLTCP_AddIPResolverData("Desk", "[Desk]\r\nalias=127.0.0.6\r\nlastknownip=127.0.0.99\r\n");
    std::uint32_t connection = 0;
    ASSERT_EQ(call("Desk", port(), connection), 0);
    EXPECT_EQ(peerOf(connection), "127.0.0.6");
    EXPECT_EQ(resolverText("Desk"), "[Desk]\r\nalias=127.0.0.6\r\nlastknownip=127.0.0.6\r\n");
}

// Remembered addresses are checked for the device's name before the connect.
// Another device at one of them is connected only when no source finds a
// device with the name (a renamed device, found by its old name); otherwise
// the named device wins, and its address is remembered.
TEST_F(NetCallTest, ARememberedAddressOfAnotherDeviceIsOnlyTheFallback) {
    struct Case {
        const char* what;
        const char* name;
        const char* resolver;
        const char* peer;
        const char* resolverAfter;
    } const cases[] = {
        {"no device carries the name: the last known address", "Desk",
         "[Desk]\r\nalias=127.0.0.5\r\nlastknownip=127.0.0.6\r\n", "127.0.0.6",
         "[Desk]\r\nalias=127.0.0.5\r\nlastknownip=127.0.0.6\r\n"},
        {"the named device answers the broadcast", "Dev1",
         "[Dev1]\r\nalias=127.0.0.6\r\nlastknownip=127.0.0.6\r\n", "127.0.0.5",
         "[Dev1]\r\nalias=127.0.0.6\r\nlastknownip=127.0.0.5\r\n"},
        {"the named device at the alias", "Dev1", "[Dev1]\r\nalias=127.0.0.5\r\nlastknownip=127.0.0.6\r\n",
         "127.0.0.5", "[Dev1]\r\nalias=127.0.0.5\r\nlastknownip=127.0.0.5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KLTCP_AddIPResolverData(c.name, c.resolver);
        std::uint32_t connection = 0;
        ASSERT_EQ(call(c.name, port(), connection), 0);
        EXPECT_EQ(peerOf(connection), c.peer);
        EXPECT_EQ(resolverText(c.name), c.resolverAfter);
    }
}

TEST_F(NetCallTest, StaleLastKnownAddressIsDeletedWhenNothingConnects) {
    KLTCP_AddIPResolverData("Ghost", "[Ghost]\r\nalias=127.0.0.98\r\nlastknownip=127.0.0.99\r\n");
    std::uint32_t connection = 0;
    // Nothing listens at either address, and no device answers to the name.
    EXPECT_EQ(call("Ghost", port(), connection), KLTCP_SOCKET_ERROR(ConnectionRefused));
    EXPECT_EQ(connection, KLTCP_NO_CONNECTION);
    EXPECT_EQ(resolverText("Ghost"), "[Ghost]\r\nalias=127.0.0.98\r\n");
}

}  // namespace
}  // namespace kltcp::test
