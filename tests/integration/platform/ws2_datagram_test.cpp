// Datagrams: event selection with pending-byte counts, truncation, address
// reuse, broadcast, and the address-list change request.
#include <cstdlib>
#include <string>

#include "kvt/test/network_namespace.h"
#include "loopback_peer.h"
#include "ws2_api.h"

namespace {

// Adds one event and a list of sockets that TearDown closes, so a test ending on a failed
// assertion still releases them.
class DatagramTest : public Ws2Test {
  protected:
    void SetUp() override {
        Ws2Test::SetUp();
        event_ = ws2().WSACreateEvent();
        ASSERT_NE(event_, WSA_INVALID_EVENT);
    }
    void TearDown() override {
        // Sockets close before their event, and both before the library is stopped.
        for (SOCKET s : sockets_) ws2().closesocket(s);
        ws2().WSACloseEvent(event_);
        Ws2Test::TearDown();
    }
    SOCKET udp(const char* dotted, uint16_t port = 0) {
        // emplace_back returns a reference to the stored socket, so it is recorded and returned in
        // one step.
        return sockets_.emplace_back(bound_udp(dotted, port));
    }
    uint32_t wait_event(uint32_t ms = peer::kWaitMs) {
        return kvt_event_wait(static_cast<kvt_event_t>(event_), ms);
    }
    u_long pending(SOCKET s) {
        u_long bytes = 0;
        // FIONREAD is cast to long because ioctlsocket takes the command as a long.
        EXPECT_EQ(ws2().ioctlsocket(s, static_cast<long>(WS_FIONREAD), &bytes), 0);
        return bytes;
    }

    WSAEVENT event_ = WSA_INVALID_EVENT;
    std::vector<SOCKET> sockets_;
};

TEST_F(DatagramTest, EventSelectSignalsArrivalAndPendingBytesTellTheSize) {
    const SOCKET receiver = udp("127.0.0.1");
    ASSERT_EQ(ws2().WSAEventSelect(receiver, event_, WS_FD_READ), 0);
    // Nothing has arrived yet, so a zero wait times out.
    EXPECT_EQ(wait_event(0), KVT_WAIT_TIMEOUT);

    // The datagram comes from the POSIX peer, not through the library under test.
    const uint16_t sender = peer::send_datagram(local_port(receiver), "status!");
    ASSERT_EQ(wait_event(), KVT_WAIT_OBJECT_0);
    // Seven is the length of "status!".
    EXPECT_EQ(pending(receiver), 7u);
    char buffer[32];
    ws_sockaddr_in from{};
    int from_length = sizeof from;
    ASSERT_EQ(ws2().recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<ws_sockaddr*>(&from),
                             &from_length),
              7);
    EXPECT_EQ(std::string(buffer, 7), "status!");
    EXPECT_EQ(ws2().ntohs(from.sin_port), sender);
    EXPECT_EQ(from.sin_addr.s_addr, ws2().inet_addr("127.0.0.1"));

    // Selection made the socket non-blocking.
    EXPECT_EQ(ws2().recvfrom(receiver, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(ws2().WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(DatagramTest, ResetEventIsSetAgainWhileDataWaits) {
    const SOCKET receiver = udp("127.0.0.1");
    ASSERT_EQ(ws2().WSAEventSelect(receiver, event_, WS_FD_READ), 0);
    peer::send_datagram(local_port(receiver), "one");
    peer::send_datagram(local_port(receiver), "two");
    ASSERT_EQ(wait_event(), KVT_WAIT_OBJECT_0);
    char buffer[8];
    // Each recvfrom takes one whole three-byte datagram, leaving the other queued.
    ASSERT_EQ(ws2().recvfrom(receiver, buffer, sizeof buffer, 0, nullptr, nullptr), 3);
    // The event is reset while the second datagram is still queued.
    ASSERT_TRUE(ws2().WSAResetEvent(event_));
    ASSERT_EQ(wait_event(), KVT_WAIT_OBJECT_0);  // the second datagram still waits
    ASSERT_EQ(ws2().recvfrom(receiver, buffer, sizeof buffer, 0, nullptr, nullptr), 3);
    EXPECT_EQ(pending(receiver), 0u);
}

TEST_F(DatagramTest, ClosingASelectedEventIsSafe) {
    const SOCKET receiver = udp("127.0.0.1");
    WSAEVENT doomed = ws2().WSACreateEvent();
    ASSERT_EQ(ws2().WSAEventSelect(receiver, doomed, WS_FD_READ), 0);
    // The event is closed while still selected for the socket.
    ASSERT_TRUE(ws2().WSACloseEvent(doomed));
    peer::send_datagram(local_port(receiver), "late");  // must not touch the closed event
    // Selecting a live event replaces the closed one, and the datagram already queued then signals
    // it.
    ASSERT_EQ(ws2().WSAEventSelect(receiver, event_, WS_FD_READ), 0);
    EXPECT_EQ(wait_event(), KVT_WAIT_OBJECT_0);
}

TEST_F(DatagramTest, LongDatagramIsCutAndReported) {
    const SOCKET receiver = udp("127.0.0.1");
    // The receive time-out keeps the recv from blocking for ever if the datagram never arrives.
    set_dword_option(receiver, WS_SO_RCVTIMEO, peer::kWaitMs);
    peer::send_datagram(local_port(receiver), "0123456789");
    char buffer[4];
    // Only 4 of the 10 bytes fit: the call fails with WSAEMSGSIZE yet still fills the buffer with
    // the first four.
    EXPECT_EQ(ws2().recv(receiver, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(ws2().WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::string(buffer, 4), "0123");
}

TEST_F(DatagramTest, AddressReuseFollowsThePlatform) {
    // A wildcard socket that did not ask for reuse, then one socket per local
    // address on the same port, as a registration opens them.
    const SOCKET wildcard = udp("0.0.0.0");
    const uint16_t port = local_port(wildcard);

    // Stored in sockets_ so that TearDown closes it as well.
    const SOCKET plain = sockets_.emplace_back(ws2().socket(WS_AF_INET, WS_SOCK_DGRAM, 0));
    const ws_sockaddr_in local = address("127.0.0.1", port);
    EXPECT_EQ(ws2().bind(plain, name(local), sizeof local), SOCKET_ERROR);
    EXPECT_EQ(ws2().WSAGetLastError(), WSAEADDRINUSE);

    const SOCKET reusing = sockets_.emplace_back(ws2().socket(WS_AF_INET, WS_SOCK_DGRAM, 0));
    set_dword_option(reusing, WS_SO_REUSEADDR, 1);
    // With SO_REUSEADDR the same bind succeeds, although the wildcard socket never asked for
    // reuse.
    EXPECT_EQ(ws2().bind(reusing, name(local), sizeof local), 0) << ws2().WSAGetLastError();
}

TEST_F(DatagramTest, BroadcastReachesTheWildcardSocket) {
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "broadcasts only inside scripts/isolated.sh";
    const SOCKET receiver = udp("0.0.0.0");
    set_dword_option(receiver, WS_SO_RCVTIMEO, peer::kWaitMs);
    const SOCKET sender = udp("0.0.0.0");
    // The limited broadcast address on the receiver's port.
    const ws_sockaddr_in everyone = address("255.255.255.255", local_port(receiver));

    EXPECT_EQ(ws2().sendto(sender, "all", 3, 0, name(everyone), sizeof everyone), SOCKET_ERROR);
    EXPECT_EQ(ws2().WSAGetLastError(), WSAEACCES);  // broadcasting was not enabled

    // Broadcasting is now enabled, so the same send must succeed.
    set_dword_option(sender, WS_SO_BROADCAST, 1);
    ASSERT_EQ(ws2().sendto(sender, "all", 3, 0, name(everyone), sizeof everyone), 3)
        << ws2().WSAGetLastError();
    char buffer[8];
    EXPECT_EQ(ws2().recv(receiver, buffer, sizeof buffer, 0), 3) << ws2().WSAGetLastError();
}

class AddressChangeTest : public DatagramTest {
  protected:
    void SetUp() override {
        // The skip comes before the base SetUp, so nothing is created when the test does not run.
        if (!kvt::test::inPrivateNetwork())
            GTEST_SKIP() << "changes addresses only inside scripts/isolated.sh";
        DatagramTest::SetUp();
        socket_ = udp("0.0.0.0");
        // The request completes by setting the fixture's shared event.
        overlapped_.hEvent = event_;
    }
    void TearDown() override {
        // Removes the address if a test stopped between adding and removing it.
        if (added_) std::system("ip addr del 127.0.0.200/8 dev lo");
        // TearDown also runs after a skip, so the base TearDown is only called when the base SetUp
        // ran.
        if (kvt::test::inPrivateNetwork()) DatagramTest::TearDown();
    }
    int request() {
        DWORD returned = 0;
        return ws2().WSAIoctl(socket_, WS_SIO_ADDRESS_LIST_CHANGE, nullptr, 0, nullptr, 0, &returned,
                              &overlapped_, nullptr);
    }

    SOCKET socket_ = INVALID_SOCKET;
    WSAOVERLAPPED overlapped_{};
    bool added_ = false;
};

TEST_F(AddressChangeTest, CompletesWhenAnAddressIsAdded) {
    ASSERT_EQ(request(), SOCKET_ERROR);
    ASSERT_EQ(ws2().WSAGetLastError(), WSA_IO_PENDING);
    // Nothing has changed yet, so the request stays pending.
    EXPECT_EQ(wait_event(0), KVT_WAIT_TIMEOUT);
    ASSERT_EQ(std::system("ip addr add 127.0.0.200/8 dev lo"), 0);
    added_ = true;
    ASSERT_EQ(wait_event(), KVT_WAIT_OBJECT_0);
    // Starts at 1 so the check below shows the call overwrote it with 0.
    DWORD transferred = 1;
    DWORD flags = 0;
    // The fourth argument 0 means no waiting; the event has already fired.
    EXPECT_TRUE(ws2().WSAGetOverlappedResult(socket_, &overlapped_, &transferred, 0, &flags));
    EXPECT_EQ(transferred, 0u);

    // A new request reports only later changes: the removal.
    ASSERT_TRUE(ws2().WSAResetEvent(event_));
    // The new request is pending again, so it also returns SOCKET_ERROR.
    ASSERT_EQ(request(), SOCKET_ERROR);
    ASSERT_EQ(std::system("ip addr del 127.0.0.200/8 dev lo"), 0);
    added_ = false;
    EXPECT_EQ(wait_event(), KVT_WAIT_OBJECT_0);
}

TEST_F(AddressChangeTest, ClosingTheSocketEndsTheRequest) {
    ASSERT_EQ(request(), SOCKET_ERROR);
    ASSERT_EQ(ws2().WSAGetLastError(), WSA_IO_PENDING);
    ASSERT_EQ(ws2().closesocket(socket_), 0);
    // The socket is closed here, so it is dropped from the list that TearDown closes.
    sockets_.clear();
    ASSERT_EQ(wait_event(), KVT_WAIT_OBJECT_0);
    DWORD transferred = 0;
    DWORD flags = 0;
    // The result is read through the overlapped structure after the close, and it reports failure
    // with WSA_OPERATION_ABORTED.
    EXPECT_FALSE(ws2().WSAGetOverlappedResult(socket_, &overlapped_, &transferred, 0, &flags));
    EXPECT_EQ(ws2().WSAGetLastError(), WSA_OPERATION_ABORTED);
}

}  // namespace
