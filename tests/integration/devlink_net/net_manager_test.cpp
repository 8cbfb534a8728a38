// The network manager's registrations and rescan, and the connection owner
// that keeps the TCP connections opened through a registration, over real
// sockets inside the private network namespace.
#include <gtest/gtest.h>
#include <kltcp20.h>

#include <kvt/platform.h>

#include <atomic>
#include <memory>
#include <thread>

#include "connection/connection_owner.h"
#include "lifecycle/device_link.h"
#include "test_network.h"

namespace kltcp::test {
namespace {

// Each test starts the device link's socket library and registers for the port of the test's own
// UDP socket, so every test begins with one registration whose handle is kept in `handle`;
// DeviceLink and ConnectionOwner are process-wide instances, so whatever a test leaves registered
// outlives it unless TearDown removes it.
class NetManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KVT_REQUIRE_ISOLATED();
        ASSERT_EQ(DeviceLink::instance().startSockets(), KLTCP_OK);
        ASSERT_EQ(net().registerToNet(devices.portText().c_str(), &handle), KLTCP_OK);
    }
    void TearDown() override {
        // Unregistering through the owner rather than net() also closes the connections adopted
        // under the handle; a test that has already unregistered sets `handle` to NoConnection so
        // that no second unregister happens here.
        if (handle != NoConnection) owner().unregister(handle);
    }

    static PlatformNetManager& net() { return DeviceLink::instance().net(); }
    static ConnectionOwner& owner() { return ConnectionOwner::instance(); }

    // A TCP connection of the device link's socket library to the listener;
    // the listener's end goes to *peer.
    ConnectionHandle connect(int* peer) {
        SocketBinding& sockets = DeviceLink::instance().socketBinding();
        // The socket comes from the device link's own socket binding, so its value is a
        // ConnectionHandle that the owner can adopt and close, unlike the test's kvt sockets.
        const SOCKET connection = sockets.socket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
        ws_sockaddr_in to{};
        to.sin_family = WS_AF_INET;
        // The port goes through the binding's htons, while addressNet already yields network
        // order, so both fields end up in network order.
        to.sin_port = sockets.htons(listener.port());
        to.sin_addr.s_addr = addressNet(127, 0, 0, 1);
        EXPECT_EQ(sockets.connect(connection, reinterpret_cast<const ws_sockaddr*>(&to), int{sizeof to}), 0);
        *peer = listener.accept(5000);
        EXPECT_GE(*peer, 0);
        return connection;
    }

    // The registration's local port, as the devices' socket sees it.
    std::uint16_t localPort() {
        // The devices' socket sees the datagram's source port, which is the registration's local
        // port; when nothing arrives within 5 s the result is 0, which callers assert against.
        EXPECT_EQ(net().broadcast(handle, "port?", 5, true), KLTCP_OK);
        const auto datagram = devices.receive(5000);
        return datagram ? datagram->fromPort : 0;
    }

    TestUdpSocket devices;
    TestListener listener;
    RegistrationHandle handle = NoConnection;
};

TEST_F(NetManagerTest, UnregisterClosesTheConnectionsOfThatRegistrationOnly) {
    // A second registration for another port lets the test check that unregistering one leaves the
    // other's connections open.
    RegistrationHandle other = NoConnection;
    ASSERT_EQ(net().registerToNet("1200", &other), KLTCP_OK);
    int peers[3] = {-1, -1, -1};
    ASSERT_EQ(owner().adopt(handle, connect(&peers[0]), "Dev1"), KLTCP_OK);
    ASSERT_EQ(owner().adopt(handle, connect(&peers[1]), "Dev2"), KLTCP_OK);
    const ConnectionHandle ofOther = connect(&peers[2]);
    ASSERT_EQ(owner().adopt(other, ofOther, "Dev3"), KLTCP_OK);
    // A time-out of 0 only checks that nothing is readable yet, so the connection is still open
    // before the unregister.
    EXPECT_FALSE(seesConnectionEnd(peers[0], 0));

    ASSERT_EQ(owner().unregister(handle), KLTCP_OK);
    // Cleared so that TearDown does not unregister the same handle a second time.
    handle = NoConnection;
    EXPECT_TRUE(seesConnectionEnd(peers[0], 5000));
    EXPECT_TRUE(seesConnectionEnd(peers[1], 5000));
    EXPECT_FALSE(seesConnectionEnd(peers[2], 0)) << "another registration's connection stays";

    EXPECT_EQ(owner().close(ofOther, ConnectionOwner::Notify::Nobody), KLTCP_OK);
    EXPECT_TRUE(seesConnectionEnd(peers[2], 5000));
    // The other registration's only connection is already closed, so this unregister has no
    // connection left to close.
    EXPECT_EQ(owner().unregister(other), KLTCP_OK);
}

TEST_F(NetManagerTest, AConnectionIsClosedOnceAndOnlyWhenTheOwnerHoldsIt) {
    int peers[2] = {-1, -1};
    const ConnectionHandle held = connect(&peers[0]);
    ASSERT_EQ(owner().adopt(handle, held, "Dev1"), KLTCP_OK);
    const ConnectionHandle notHeld = connect(&peers[1]);

    // notHeld was never adopted: close still reports success but leaves the socket open.
    EXPECT_EQ(owner().close(notHeld, ConnectionOwner::Notify::Nobody), KLTCP_OK);
    EXPECT_FALSE(seesConnectionEnd(peers[1], 0)) << "a socket the owner does not hold is left alone";
    EXPECT_EQ(owner().close(held, ConnectionOwner::Notify::Nobody), KLTCP_OK);
    EXPECT_TRUE(seesConnectionEnd(peers[0], 5000));
    EXPECT_EQ(owner().close(held, ConnectionOwner::Notify::Nobody), KLTCP_OK) << "a second close does nothing";
    // The owner does not hold notHeld, so the test closes it itself through the binding.
    DeviceLink::instance().socketBinding().closesocket(notHeld);
}

TEST_F(NetManagerTest, AdoptAndPortNeedAKnownRegistration) {
    // NoConnection as the socket is refused with its own status even though the registration
    // exists.
    EXPECT_EQ(owner().adopt(handle, NoConnection, "Dev1"), KLTCP_ERR_NOTSOCK);
    // handle + 100 names no registration, so the arbitrary socket value 12345 is never looked at
    // and the status is NOREG.
    EXPECT_EQ(owner().adopt(handle + 100, 12345, "Dev1"), KLTCP_ERR_NOREG);
    EXPECT_TRUE(net().registrationId(handle).has_value());
    EXPECT_FALSE(net().registrationId(handle + 100).has_value());
    // portOf gives back the devices' port that the registration was made for, and 0 for an unknown
    // handle.
    EXPECT_EQ(net().portOf(handle), devices.port());
    EXPECT_EQ(net().portOf(handle + 100), 0);
    ws_sockaddr_in to{};
    // The zeroed address is never used: the unknown registration is reported first.
    EXPECT_EQ(net().sendTo(handle + 100, to, "x", 1), KLTCP_ERR_NOREG);
    EXPECT_EQ(net().broadcast(handle + 100, "x", 1, true), KLTCP_ERR_NOREG);
}

// A registration's identity is never handed out again, also when its handle is.
TEST_F(NetManagerTest, ARegistrationIdIsNotReusedWithItsHandle) {
    const std::optional<RegistrationId> first = net().registrationId(handle);
    ASSERT_TRUE(first);
    // unregisterFromNet hands back the id once; a repeat on the same handle finds nothing and
    // yields nullopt.
    EXPECT_EQ(net().unregisterFromNet(handle), first);
    EXPECT_EQ(net().unregisterFromNet(handle), std::nullopt);
    RegistrationHandle again = NoConnection;
    ASSERT_EQ(net().registerToNet(devices.portText().c_str(), &again), KLTCP_OK);
    // The fixture's registration was the only one, so after it is gone numbering restarts and the
    // new handle equals the old one.
    EXPECT_EQ(again, handle) << "the handles start again at 0";
    const std::optional<RegistrationId> second = net().registrationId(again);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
}

TEST_F(NetManagerTest, SendToOneAddressGoesOutOnTheRegistrationsPort) {
    const std::uint16_t port = localPort();
    ASSERT_NE(port, 0);
    ws_sockaddr_in to{};
    to.sin_family = WS_AF_INET;
    to.sin_port = DeviceLink::instance().socketBinding().htons(devices.port());
    to.sin_addr.s_addr = addressNet(127, 0, 0, 1);
    // A datagram to a single address goes out through the registration's socket, so it carries the
    // same source port as the broadcast.
    ASSERT_EQ(net().sendTo(handle, to, "direct", 6), KLTCP_OK);
    const auto datagram = devices.receive(5000);
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->data, "direct");
    EXPECT_EQ(datagram->fromPort, port);
}

TEST_F(NetManagerTest, RescanKeepsTheSocketsAndTheirPort) {
    const std::uint16_t before = localPort();
    ASSERT_NE(before, 0);
    // A rescan must leave the registration's sockets, or at least their port, in place, and keep
    // loopback in the address list.
    net().rescan();
    EXPECT_EQ(localPort(), before);
    EXPECT_TRUE(net().isPcAddress(addressNet(127, 0, 0, 1)));
}

// A datagram receive holds its registration's in-use lock for its whole
// time-out. A rescan waits for that lock with the registrations and the
// address list free, so that registering, adopting and hanging up go on.
TEST_F(NetManagerTest, ARescanWaitingForABusyRegistrationStallsNothingElse) {
    const std::uint16_t port = localPort();
    ASSERT_NE(port, 0);
    // The shared_ptr keeps the registration alive while the test polls its in-use lock.
    std::shared_ptr<Registration> busy = net().registration(handle);
    ASSERT_NE(busy, nullptr);
    std::thread receiver([&] {
        char buffer[16];
        std::uint16_t received = 0;
        // The 60 s time-out keeps the registration's in-use lock held far longer than the rest of
        // the test needs.
        EXPECT_EQ(net().receive(handle, buffer, sizeof buffer, &received, nullptr, 60000), KLTCP_OK);
    });
    // Until the receive holds the lock.
    for (;;) {
        // A failed try_lock means the receiver now holds the lock; a successful one is undone at
        // once and the loop tries again.
        if (!busy->inUse().try_lock()) break;
        busy->inUse().unlock();
        std::this_thread::yield();
    }
    std::atomic<bool> rescanned{false};
    std::thread rescanner([&] {
        // This rescan blocks on the busy registration's lock until the receive ends.
        net().rescan();
        rescanned = true;
    });

    const std::uint32_t start = GetTickCount();
    RegistrationHandle other = NoConnection;
    EXPECT_EQ(net().registerToNet("1200", &other), KLTCP_OK);
    int peer = -1;
    const ConnectionHandle connection = connect(&peer);
    EXPECT_EQ(owner().adopt(other, connection, "Dev1"), KLTCP_OK);
    EXPECT_EQ(owner().close(connection, ConnectionOwner::Notify::Nobody), KLTCP_OK);
    EXPECT_TRUE(seesConnectionEnd(peer, 5000));
    EXPECT_EQ(owner().unregister(other), KLTCP_OK);
    // Everything above must finish well within the receive's 60 s; a bound of 10 s shows that
    // nothing waited for it.
    EXPECT_LT(GetTickCount() - start, 10000u) << "waited for the receive";

    // The receive ends with a datagram; then the rescan gets its turn.
    EXPECT_TRUE(devices.sendTo(addressNet(127, 0, 0, 1), port, "done"));
    // The receiver is joined first: the rescan can only finish after the receive has released the
    // lock.
    receiver.join();
    rescanner.join();
    EXPECT_TRUE(rescanned);
    // After the delayed rescan the registration still answers from the port it had before.
    EXPECT_EQ(localPort(), port) << "the sockets were re-opened on the same port";
}

}  // namespace
}  // namespace kltcp::test
