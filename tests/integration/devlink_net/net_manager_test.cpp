// The network manager's bookkeeping of TCP connections opened through a
// registration, and its rescan, over real sockets inside the private network
// namespace.
#include <gtest/gtest.h>
#include <kltcp20.h>

#include "lifecycle/device_link.h"
#include "test_network.h"

namespace kltcp::test {
namespace {

class NetManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KVT_REQUIRE_ISOLATED();
        ASSERT_EQ(DeviceLink::instance().startSockets(), KLTCP_OK);
        ASSERT_EQ(net().registerToNet(devices.portText().c_str(), &handle), KLTCP_OK);
    }
    void TearDown() override {
        if (handle != NoConnection) net().unregisterFromNet(handle);
    }

    static PlatformNetManager& net() { return DeviceLink::instance().net(); }

    // A TCP connection of the device link's socket library to the listener;
    // the listener's end goes to *peer.
    ConnectionHandle connect(int* peer) {
        SocketBinding& sockets = DeviceLink::instance().socketBinding();
        const SOCKET connection = sockets.socket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
        ws_sockaddr_in to{};
        to.sin_family = WS_AF_INET;
        to.sin_port = sockets.htons(listener.port());
        to.sin_addr.s_addr = addressNet(127, 0, 0, 1);
        EXPECT_EQ(sockets.connect(connection, reinterpret_cast<const ws_sockaddr*>(&to), int{sizeof to}), 0);
        *peer = listener.accept(5000);
        EXPECT_GE(*peer, 0);
        return connection;
    }

    // The registration's local port, as the devices' socket sees it.
    std::uint16_t localPort() {
        EXPECT_EQ(net().broadcast(handle, "port?", 5, true), KLTCP_OK);
        const auto datagram = devices.receive(5000);
        return datagram ? datagram->fromPort : 0;
    }

    TestUdpSocket devices;
    TestListener listener;
    RegistrationHandle handle = NoConnection;
};

TEST_F(NetManagerTest, UnregisterClosesTheAttachedConnections) {
    int peers[2] = {-1, -1};
    ASSERT_EQ(net().attachConnection(handle, connect(&peers[0])), KLTCP_OK);
    ASSERT_EQ(net().attachConnection(handle, connect(&peers[1])), KLTCP_OK);
    EXPECT_FALSE(seesConnectionEnd(peers[0], 0));

    ASSERT_EQ(net().unregisterFromNet(handle), KLTCP_OK);
    handle = NoConnection;
    EXPECT_TRUE(seesConnectionEnd(peers[0], 5000));
    EXPECT_TRUE(seesConnectionEnd(peers[1], 5000));
}

TEST_F(NetManagerTest, HangUpFindsTheRegistrationHoldingTheConnection) {
    RegistrationHandle other = NoConnection;
    ASSERT_EQ(net().registerToNet("1200", &other), KLTCP_OK);
    int peer = -1;
    const ConnectionHandle connection = connect(&peer);
    ASSERT_EQ(net().attachConnection(other, connection), KLTCP_OK);

    EXPECT_TRUE(net().hangUpConnection(connection));
    EXPECT_TRUE(seesConnectionEnd(peer, 5000));
    EXPECT_FALSE(net().hangUpConnection(connection)) << "no longer attached anywhere";
    EXPECT_EQ(net().unregisterFromNet(other), KLTCP_OK);
}

TEST_F(NetManagerTest, AttachAndPortNeedAKnownRegistration) {
    EXPECT_EQ(net().attachConnection(handle, NoConnection), KLTCP_ERR_NOTSOCK);
    EXPECT_EQ(net().attachConnection(handle + 100, 12345), KLTCP_ERR_NOREG);
    EXPECT_EQ(net().portOf(handle), devices.port());
    EXPECT_EQ(net().portOf(handle + 100), 0);
    ws_sockaddr_in to{};
    EXPECT_EQ(net().sendTo(handle + 100, to, "x", 1), KLTCP_ERR_NOREG);
    EXPECT_EQ(net().broadcast(handle + 100, "x", 1, true), KLTCP_ERR_NOREG);
}

TEST_F(NetManagerTest, SendToOneAddressGoesOutOnTheRegistrationsPort) {
    const std::uint16_t port = localPort();
    ASSERT_NE(port, 0);
    ws_sockaddr_in to{};
    to.sin_family = WS_AF_INET;
    to.sin_port = DeviceLink::instance().socketBinding().htons(devices.port());
    to.sin_addr.s_addr = addressNet(127, 0, 0, 1);
    ASSERT_EQ(net().sendTo(handle, to, "direct", 6), KLTCP_OK);
    const auto datagram = devices.receive(5000);
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->data, "direct");
    EXPECT_EQ(datagram->fromPort, port);
}

TEST_F(NetManagerTest, RescanKeepsTheSocketsAndTheirPort) {
    const std::uint16_t before = localPort();
    ASSERT_NE(before, 0);
    net().rescan();
    EXPECT_EQ(localPort(), before);
    EXPECT_TRUE(net().isPcAddress(addressNet(127, 0, 0, 1)));
}

}  // namespace
}  // namespace kltcp::test
