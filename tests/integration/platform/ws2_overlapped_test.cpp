// Overlapped receives and sends with event objects.
#include <string>
#include <thread>
#include <vector>

#include "loopback_peer.h"
#include "ws2_api.h"

namespace {

// Each test gets a connected client socket, the far end accepted by the listener, and an event
// created by WSACreateEvent that is placed in overlapped_.hEvent.
class OverlappedTest : public Ws2Test {
  protected:
    void SetUp() override {
        Ws2Test::SetUp();
        client_ = ws2().socket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
        const ws_sockaddr_in server = address("127.0.0.1", listener_.port());
        ASSERT_EQ(ws2().connect(client_, name(server), sizeof server), 0);
        far_end_ = listener_.accept();
        ASSERT_GE(far_end_, 0);
        event_ = ws2().WSACreateEvent();
        ASSERT_NE(event_, WSA_INVALID_EVENT);
        overlapped_.hEvent = event_;
    }
    void TearDown() override {
        // The client is closed here unless a test has already closed it and set it to
        // INVALID_SOCKET.
        if (client_ != INVALID_SOCKET) ws2().closesocket(client_);
        if (far_end_ >= 0) peer::close(far_end_);
        ws2().WSACloseEvent(event_);
        Ws2Test::TearDown();
    }
    // Starts a receive into `buffer_`: the call's result.
    int start_receive(DWORD length = sizeof buffer_) {
        WSABUF piece{length, buffer_};
        DWORD flags = 0;
        received_ = 0;
        return ws2().WSARecv(client_, &piece, 1, &received_, &flags, &overlapped_, nullptr);
    }
    uint32_t wait_event() { return kvt_event_wait(static_cast<kvt_event_t>(event_), peer::kWaitMs); }
    // The finished request's result, with the byte count in `received_`.
    BOOL result() {
        DWORD flags = 0;
        // Calls with wait set to 0, so while the request is pending it returns FALSE with
        // WSA_IO_INCOMPLETE.
        return ws2().WSAGetOverlappedResult(client_, &overlapped_, &received_, 0, &flags);
    }

    peer::Listener listener_;
    SOCKET client_ = INVALID_SOCKET;
    int far_end_ = -1;
    WSAEVENT event_ = WSA_INVALID_EVENT;
    WSAOVERLAPPED overlapped_{};
    char buffer_[64] = {};
    DWORD received_ = 0;
};

TEST_F(OverlappedTest, DataAlreadyThereCompletesAtOnce) {
    ASSERT_TRUE(peer::send_all(far_end_, "ready"));
    u_long waiting = 0;
    // Polls FIONREAD up to 5000 times, 1 ms apart, until bytes are queued, so the receive starts
    // with data already there.
    for (int i = 0; i < 5000 && waiting == 0; ++i) {
        ASSERT_EQ(ws2().ioctlsocket(client_, static_cast<long>(WS_FIONREAD), &waiting), 0);
        if (waiting == 0) Sleep(1);
    }
    ASSERT_EQ(start_receive(), 0);
    EXPECT_EQ(received_, 5u);
    EXPECT_EQ(std::string(buffer_, 5), "ready");
    // A zero time-out only tests whether the event is set; an immediate completion must still
    // signal it.
    EXPECT_EQ(kvt_event_wait(static_cast<kvt_event_t>(event_), 0), KVT_WAIT_OBJECT_0);
    EXPECT_TRUE(result());
}

TEST_F(OverlappedTest, PendingReceiveCompletesWhenDataArrives) {
    ASSERT_EQ(start_receive(), SOCKET_ERROR);
    ASSERT_EQ(ws2().WSAGetLastError(), WSA_IO_PENDING);
    // Read as the library writes it (atomically), as a completion check would.
    EXPECT_EQ(__atomic_load_n(&overlapped_.Internal, __ATOMIC_ACQUIRE),
              static_cast<uintptr_t>(WSA_IO_PENDING));
    EXPECT_FALSE(result());
    EXPECT_EQ(ws2().WSAGetLastError(), WSA_IO_INCOMPLETE);

    ASSERT_TRUE(peer::send_all(far_end_, "later"));
    ASSERT_EQ(wait_event(), KVT_WAIT_OBJECT_0);
    EXPECT_TRUE(result());
    EXPECT_EQ(received_, 5u);
    // After completion, Internal holds a status of 0 and InternalHigh holds the byte count.
    EXPECT_EQ(overlapped_.Internal, 0u);
    EXPECT_EQ(overlapped_.InternalHigh, 5u);
    EXPECT_EQ(std::string(buffer_, 5), "later");
}

TEST_F(OverlappedTest, ClosingTheSocketAbortsThePendingReceive) {
    ASSERT_EQ(start_receive(), SOCKET_ERROR);
    ASSERT_EQ(ws2().WSAGetLastError(), WSA_IO_PENDING);
    // Another thread hangs up while this one waits, as a hang-up does.
    std::thread hang_up([this] { ws2().closesocket(client_); });
    ASSERT_EQ(wait_event(), KVT_WAIT_OBJECT_0);
    hang_up.join();
    EXPECT_FALSE(result());
    EXPECT_EQ(ws2().WSAGetLastError(), WSA_OPERATION_ABORTED);
    // Already closed, so TearDown must not close it again.
    client_ = INVALID_SOCKET;
}

TEST_F(OverlappedTest, PeerCloseCompletesWithZeroBytes) {
    ASSERT_EQ(start_receive(), SOCKET_ERROR);
    // An orderly close by the far end completes the pending receive successfully with 0 bytes.
    peer::close(far_end_);
    far_end_ = -1;
    ASSERT_EQ(wait_event(), KVT_WAIT_OBJECT_0);
    EXPECT_TRUE(result());
    EXPECT_EQ(received_, 0u);
}

TEST_F(OverlappedTest, AutoResetEventTakenByTheWaiterStillGivesTheResult) {
    kvt_event_t automatic = kvt_event_create(0, 0);
    overlapped_.hEvent = automatic;
    ASSERT_EQ(start_receive(), SOCKET_ERROR);
    ASSERT_TRUE(peer::send_all(far_end_, "abc"));
    // This wait consumes the auto-reset signal, so the result call below, with wait set to 1, must
    // rely on the record's state and not on the event.
    ASSERT_EQ(kvt_event_wait(automatic, peer::kWaitMs), KVT_WAIT_OBJECT_0);
    DWORD flags = 0;
    EXPECT_TRUE(ws2().WSAGetOverlappedResult(client_, &overlapped_, &received_, 1, &flags));  // must not wait
    EXPECT_EQ(received_, 3u);
    kvt_event_close(automatic);
}

TEST_F(OverlappedTest, WaitingForTheResultBlocksUntilCompletion) {
    ASSERT_EQ(start_receive(), SOCKET_ERROR);
    std::thread sender([this] { peer::send_all(far_end_, "wait"); });
    DWORD flags = 0;
    // With wait set to 1, the call blocks until the sender thread's 4 bytes complete the receive.
    EXPECT_TRUE(ws2().WSAGetOverlappedResult(client_, &overlapped_, &received_, 1, &flags));
    EXPECT_EQ(received_, 4u);
    sender.join();
}

TEST_F(OverlappedTest, QueuedReceivesCompleteInOrder) {
    char second[3];
    WSAOVERLAPPED second_overlapped{};
    kvt_event_t second_event = kvt_event_create(1, 0);
    second_overlapped.hEvent = second_event;
    // Two 3-byte receives are queued; the six bytes sent are shared out in posting order, so the
    // first gets "abc" and the second gets "def".
    ASSERT_EQ(start_receive(3), SOCKET_ERROR);
    WSABUF piece{3, second};
    DWORD flags = 0;
    DWORD got = 0;
    ASSERT_EQ(ws2().WSARecv(client_, &piece, 1, &got, &flags, &second_overlapped, nullptr), SOCKET_ERROR);
    ASSERT_EQ(ws2().WSAGetLastError(), WSA_IO_PENDING);
    ASSERT_TRUE(peer::send_all(far_end_, "abcdef"));
    ASSERT_EQ(wait_event(), KVT_WAIT_OBJECT_0);
    ASSERT_EQ(kvt_event_wait(second_event, peer::kWaitMs), KVT_WAIT_OBJECT_0);
    EXPECT_EQ(std::string(buffer_, 3), "abc");
    EXPECT_EQ(std::string(second, 3), "def");
    kvt_event_close(second_event);
}

TEST_F(OverlappedTest, GatherSendCompletes) {
    char first[] = "head-";
    char second[] = "tail";
    WSABUF pieces[2] = {{5, first}, {4, second}};
    DWORD sent = 0;
    const int started = ws2().WSASend(client_, pieces, 2, &sent, 0, &overlapped_, nullptr);
    // The send may finish at once, returning 0 and setting sent, or it may pend and take its count
    // from the overlapped result. Either way the count is 5 + 4 = 9.
    if (started == SOCKET_ERROR) {
        ASSERT_EQ(ws2().WSAGetLastError(), WSA_IO_PENDING);
        ASSERT_EQ(wait_event(), KVT_WAIT_OBJECT_0);
        ASSERT_TRUE(result());
        sent = received_;
    }
    EXPECT_EQ(sent, 9u);
    EXPECT_EQ(peer::read_exactly(far_end_, 9), "head-tail");
    // Without an overlapped record the same call is a plain gather send.
    ASSERT_EQ(ws2().WSASend(client_, pieces, 2, &sent, 0, nullptr, nullptr), 0);
    EXPECT_EQ(peer::read_exactly(far_end_, 9), "head-tail");
}

// A system call takes at most 1024 buffers; a stream send of more still
// goes out whole and in order, overlapped or not.
TEST_F(OverlappedTest, GatherSendOfMoreBuffersThanOneSystemCallTakes) {
    // 2500 one-byte buffers holding letters that cycle from a to z, so lost or reordered bytes
    // show in the comparison. 2500 entries need at least three batches: 1024, 1024 and 452.
    std::string bytes(2500, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    std::vector<WSABUF> pieces;
    for (char& byte : bytes) pieces.push_back({1, &byte});
    DWORD sent = 0;
    ASSERT_EQ(ws2().WSASend(client_, pieces.data(), static_cast<DWORD>(pieces.size()), &sent, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(sent, bytes.size());
    EXPECT_EQ(peer::read_exactly(far_end_, bytes.size()), bytes);

    // The same 2500 buffers are sent overlapped; if the send pends, its count comes from received_
    // through result().
    const int started = ws2().WSASend(client_, pieces.data(), static_cast<DWORD>(pieces.size()), &sent, 0,
                                      &overlapped_, nullptr);
    if (started == SOCKET_ERROR) {
        ASSERT_EQ(ws2().WSAGetLastError(), WSA_IO_PENDING);
        ASSERT_EQ(wait_event(), KVT_WAIT_OBJECT_0);
        ASSERT_TRUE(result());
        sent = received_;
    }
    EXPECT_EQ(sent, bytes.size());
    EXPECT_EQ(peer::read_exactly(far_end_, bytes.size()), bytes);
}

TEST_F(OverlappedTest, CompletionRoutinesAreNotSupported) {
    WSABUF piece{4, buffer_};
    DWORD flags = 0;
    auto routine = [](DWORD, DWORD, LPWSAOVERLAPPED, DWORD) {};
    // A non-null completion routine makes the receive fail at once with WSAEOPNOTSUPP.
    EXPECT_EQ(ws2().WSARecv(client_, &piece, 1, &received_, &flags, &overlapped_, routine), SOCKET_ERROR);
    EXPECT_EQ(ws2().WSAGetLastError(), WSAEOPNOTSUPP);
}

}  // namespace
