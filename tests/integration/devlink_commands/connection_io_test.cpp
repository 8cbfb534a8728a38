// The receive and send steps of a connection over the real socket library,
// with a closer that only counts (so that the steps' own cleanup shows), and
// the device password that the connection owner keeps with each connection.
#include <gtest/gtest.h>
#include <kltcp20_status.h>
#include <kvt/platform.h>
#include <kvt/posix_net.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "connection/connection_context.h"
#include "connection/connection_owner.h"
#include "connection/connection_io.h"
#include "connection/password_table.h"
#include "discovery/discovery_context.h"
#include "kvt/test/simulator_on_free_port.h"
#include "lifecycle/device_link.h"
#include "net/socket_calls.h"
#include "resolver/name_resolver.h"
#include "simulated_device.h"

namespace kltcp::test {
namespace {

class CountingCloser final : public ConnectionCloser {
  public:
    void closeFailed(ConnectionHandle connection) override { closed.push_back(connection); }
    std::vector<ConnectionHandle> closed;
};

// A connection through the socket library to a plain listening socket of
// this test (the peer), which the test drives byte by byte.
class ConnectionIoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
        ASSERT_EQ(DeviceLink::instance().startSockets(), 0);
        const std::uint32_t loopback = 0x0100007F;  // 127.0.0.1 in network order
        listener = kvt_sock_open(1);
        ASSERT_GE(listener, 0);
        ASSERT_EQ(kvt_sock_bind(listener, loopback, 0), 0);
        ASSERT_EQ(kvt_sock_listen(listener, 1), 0);
        std::uint16_t port = 0;
        ASSERT_EQ(kvt_sock_local(listener, nullptr, &port), 0);
        connection = sockets().socket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
        ASSERT_NE(connection, INVALID_SOCKET);
        const ws_sockaddr_in address = inetAddress(loopback, port);
        ASSERT_EQ(sockets().connect(connection, reinterpret_cast<const ws_sockaddr*>(&address),
                                    static_cast<int>(sizeof address)),
                  0);
        peer = kvt_sock_accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
    }
    void TearDown() override {
        if (connection != INVALID_SOCKET) sockets().closesocket(connection);
        if (peer >= 0) kvt_sock_close(peer);
        if (listener >= 0) kvt_sock_close(listener);
    }
    static SocketBinding& sockets() { return DeviceLink::instance().socketBinding(); }
    bool stillOpen() {
        u_long waiting = 0;
        return sockets().ioctlsocket(connection, static_cast<long>(WS_FIONREAD), &waiting) == 0;
    }

    CountingCloser closer;
    ConnectionIo io{sockets(), closer, systemClock()};
    int listener = -1;
    int peer = -1;
    SOCKET connection = INVALID_SOCKET;
};

TEST_F(ConnectionIoTest, TimedOutReceiveNeverWritesIntoTheBufferLater) {
    std::array<std::uint8_t, 8> buffer{};
    buffer.fill(0xEE);
    std::uint32_t received = 0;
    EXPECT_EQ(io.receive(connection, buffer.data(), 8, &received, 50), KLTCP_ERR_TIMEOUT);
    EXPECT_EQ(closer.closed, std::vector<ConnectionHandle>{connection});
    // No registration held the socket, so the receive closed it itself:
    // data that arrives now cannot reach the buffer of the call that ended.
    EXPECT_FALSE(stillOpen());
    const std::uint8_t late[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    kvt_sock_send(peer, late, sizeof late);
    std::uint32_t before = GetTickCount();
    while (GetTickCount() - before < 100) Sleep(5);
    for (const std::uint8_t byte : buffer) EXPECT_EQ(byte, 0xEE);
    connection = INVALID_SOCKET;
}

TEST_F(ConnectionIoTest, ReceiveWithTimeOutOfAClosedPeerIsEmpty) {
    kvt_sock_shutdown(peer, 1);
    std::uint8_t buffer[4];
    std::uint32_t received = 9;
    EXPECT_EQ(io.receive(connection, buffer, 4, &received, 1000), KLTCP_ERR_EMPTYREAD);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(closer.closed.size(), 1u);
}

TEST_F(ConnectionIoTest, BlockingReceiveOfAClosedPeerIsClosed) {
    kvt_sock_shutdown(peer, 1);
    std::uint8_t buffer[4];
    std::uint32_t received = 0;
    EXPECT_EQ(io.receive(connection, buffer, 4, &received, 0), KLTCP_ERR_CLOSED);
    EXPECT_EQ(closer.closed.size(), 1u);
}

TEST_F(ConnectionIoTest, ReceiveExactGathersPiecesUntilTheDeadline) {
    const std::uint8_t first[3] = {1, 2, 3};
    kvt_sock_send(peer, first, 3);
    std::uint8_t buffer[5] = {};
    const std::uint32_t start = GetTickCount();
    EXPECT_EQ(io.receiveExact(connection, buffer, 5, 200), KLTCP_ERR_TIMEOUT);
    EXPECT_GE(GetTickCount() - start, 190u);
    EXPECT_EQ(closer.closed.size(), 1u);
}

// Pieces that arrive together are taken together, and each piece is
// awaited from the end of the one before: the last piece here arrives after
// more than the time-out since the start, but within it of the piece before.
TEST_F(ConnectionIoTest, EachPieceIsAwaitedFromTheEndOfThePieceBefore) {
    std::thread device([this] {
        const std::uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        kvt_sock_send(peer, bytes, 6);  // the first piece and half the second
        Sleep(250);
        kvt_sock_send(peer, bytes + 6, 2);
        Sleep(250);
        kvt_sock_send(peer, bytes + 8, 2);
    });
    std::uint8_t buffer[10] = {};
    const std::uint32_t start = GetTickCount();
    EXPECT_EQ(io.receivePieces(connection, buffer, 10, 4, 400), KLTCP_OK);
    EXPECT_GE(GetTickCount() - start, 400u);
    device.join();
    for (std::uint8_t i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], i);
    EXPECT_TRUE(closer.closed.empty());
}

TEST_F(ConnectionIoTest, SendGoesOutWhole) {
    std::vector<std::uint8_t> data(10000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(io.send(connection, data.data(), static_cast<std::uint32_t>(data.size())), 0);
    std::vector<std::uint8_t> got(data.size());
    std::size_t total = 0;
    while (total < got.size()) {
        const long n = kvt_sock_recv(peer, got.data() + total, got.size() - total);
        ASSERT_GT(n, 0);
        total += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(got, data);
    EXPECT_TRUE(closer.closed.empty());
}

TEST_F(ConnectionIoTest, SendOnNoSocketIsReportedAndClosed) {
    const std::uint8_t byte = 0;
    EXPECT_EQ(io.send(0x7FFFFFF0u, &byte, 1), KLTCP_ERR_NOTSOCK);
    EXPECT_EQ(closer.closed, std::vector<ConnectionHandle>{0x7FFFFFF0u});
}

// The connection owner keeps, with each connection NetCall opens, the
// password of the name it was opened by (when the name has one), so that a
// log-in on that connection finds it; the use goes to the name's latest
// connection and ends with the connection or the name's entry.
TEST(ConnectionOwnerTest, ALogInFindsThePasswordOfTheNameItsConnectionWasOpenedBy) {
    if (!inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
    std::string error;
    auto simulator = kvt::test::startOnFreePort(TwoDevices, error);
    ASSERT_TRUE(simulator) << error;
    ASSERT_EQ(DeviceLink::instance().startSockets(), 0);
    auto& owner = ConnectionOwner::instance();
    auto& passwords = PasswordTable::instance();
    RegistrationHandle registration = 0;
    const std::string port = std::to_string(simulator->port());
    ASSERT_EQ(DeviceLink::instance().net().registerToNet(port.c_str(), &registration), 0);
    Discovery::instance().resolver().takeOverText("kvt-test-unused", "");  // memory only
    const auto call = [&](const char* name) {
        ConnectionHandle connection = NoConnection;
        EXPECT_EQ(deviceCaller().call(registration, name, port.c_str(), &connection), 0) << name;
        return connection;
    };

    passwords.setPassword("127.0.0.6", "hall-3");
    const ConnectionHandle withPassword = call("127.0.0.6");
    const ConnectionHandle without = call("127.0.0.5");
    EXPECT_EQ(owner.passwordFor(withPassword), "hall-3");
    EXPECT_EQ(owner.passwordFor(without), std::nullopt);

    const ConnectionHandle later = call("127.0.0.6");
    EXPECT_EQ(owner.passwordFor(withPassword), std::nullopt) << "the latest connection of the name has it";
    EXPECT_EQ(owner.passwordFor(later), "hall-3");
    EXPECT_EQ(owner.close(later, ConnectionOwner::Notify::Nobody), 0);
    EXPECT_EQ(owner.passwordFor(later), std::nullopt) << "a closed connection has none";

    const ConnectionHandle beforeRemoval = call("127.0.0.6");
    passwords.setPassword("127.0.0.6", "");
    passwords.setPassword("127.0.0.6", "hall-4");
    EXPECT_EQ(owner.passwordFor(beforeRemoval), std::nullopt) << "a new entry is not for older connections";
    passwords.setPassword("127.0.0.6", "");

    EXPECT_EQ(owner.unregister(registration), 0);
    EXPECT_EQ(owner.passwordFor(beforeRemoval), std::nullopt);
}

// After the library's end (unload, or process exit while another thread still
// calls) the socket binding is freed: a late transfer fails, and nothing of
// the connection functions still refers to the freed binding. Each test runs
// in its own process, so ending the library here ends it for this test only.
TEST(LibraryEndTest, ATransferAfterTheEndFailsWithoutTouchingFreedMemory) {
    ASSERT_EQ(DeviceLink::instance().startSockets(), 0);
    const std::uint8_t byte = 0;
    EXPECT_EQ(connectionIo().send(0x7FFFFFF0u, &byte, 1), KLTCP_ERR_NOTSOCK);
    DeviceLink::instance().end();
    EXPECT_LT(connectionIo().send(0x7FFFFFF0u, &byte, 1), 0);
    std::uint8_t buffer[4];
    EXPECT_LT(connectionIo().receiveExact(0x7FFFFFF0u, buffer, sizeof buffer, 100), 0);
}

}  // namespace
}  // namespace kltcp::test
