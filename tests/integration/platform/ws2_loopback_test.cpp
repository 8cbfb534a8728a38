// Start-up, TCP connections and the errors of plain calls.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "loopback_peer.h"
#include "ws2_api.h"

namespace {

using Clock = std::chrono::steady_clock;

// One row of the start-up table: the version word asked for, the return value expected from
// WSAStartup, and the wVersion expected back.
struct VersionCase {
    WORD requested;
    int result;
    WORD granted;
};

// Names a parameter in test output by its requested version only, printed in hex without padding,
// so 0x0302 shows as 0x302.
void PrintTo(const VersionCase& value, std::ostream* out) {
    *out << "0x" << std::hex << value.requested;
}

class StartupVersionTest : public ::testing::TestWithParam<VersionCase> {};

// Each row starts the library with one requested version and checks the return code and the
// version written back. The highest version is reported as 0x0202 even when the start is refused.
// With the low byte as major, 0x0302 asks for 2.3 and gets 2.2, 0x0003 asks for 3.0 and gets 2.2,
// 0x0101 gets 1.1 unchanged, and 0x0001 (1.0) is refused. Cleanup runs only after a successful
// start, so starts and cleanups stay paired.
TEST_P(StartupVersionTest, GrantsAtMostTwoPointTwo) {
    WSADATA data{};
    ASSERT_EQ(ws2().WSAStartup(GetParam().requested, &data), GetParam().result);
    EXPECT_EQ(data.wVersion, GetParam().granted);
    EXPECT_EQ(data.wHighVersion, 0x0202);
    if (GetParam().result == 0) {
        EXPECT_EQ(ws2().WSACleanup(), 0);
    }
}

// Low byte major, high byte minor.
INSTANTIATE_TEST_SUITE_P(Versions, StartupVersionTest,
                         ::testing::Values(VersionCase{0x0202, 0, 0x0202}, VersionCase{0x0302, 0, 0x0202},
                                           VersionCase{0x0003, 0, 0x0202}, VersionCase{0x0101, 0, 0x0101},
                                           VersionCase{0x0001, WSAVERNOTSUPPORTED, 0x0202}));

TEST(Startup, WritesNothingBeyondAFourHundredByteBlock) {
    // The device link hands in a cleared 400-byte block, smaller than WSADATA here.
    unsigned char block[sizeof(WSADATA)];
    // Every byte starts as 0xAA, so a write anywhere past offset 400 shows up as a changed byte.
    std::memset(block, 0xAA, sizeof block);
    ASSERT_EQ(ws2().WSAStartup(0x0202, reinterpret_cast<LPWSADATA>(block)), 0);
    // The offset is streamed with the failure so the first byte written out of bounds is named.
    for (size_t i = 400; i < sizeof block; ++i) EXPECT_EQ(block[i], 0xAA) << i;
    EXPECT_EQ(ws2().WSACleanup(), 0);
}

// The library must be left uninitialised first, so these calls are refused for that reason rather
// than for a bad argument.
TEST(Startup, CallsBeforeStartupAreRefused) {
    // Cleanup is called until it fails, which undoes every start still counted; the failing call
    // leaves WSANOTINITIALISED for the next line to read.
    while (ws2().WSACleanup() == 0) {
    }
    EXPECT_EQ(ws2().WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(ws2().socket(WS_AF_INET, WS_SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(ws2().WSAGetLastError(), WSANOTINITIALISED);
    // A null data pointer is reported as the return value of WSAStartup itself, not through
    // WSAGetLastError.
    EXPECT_EQ(ws2().WSAStartup(0x0202, nullptr), WSAEFAULT);
}

// Adds a loopback listener for the sockets under test to reach, and the listener's accepted end of
// the current connection.
class TcpTest : public Ws2Test {
  protected:
    // A connected client socket with the device link's options, and the
    // accepted far end in `far_end_`.
    SOCKET connect_client(uint32_t receive_timeout_ms = 120000) {
        // Sets a 4096-byte send buffer, no send delay, a 45 s send time-out, and a receive
        // time-out that defaults to 120 s.
        const SOCKET s = ws2().socket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
        EXPECT_NE(s, INVALID_SOCKET);
        set_dword_option(s, WS_SO_SNDBUF, 4096);
        const int on = 1;
        EXPECT_EQ(ws2().setsockopt(s, WS_IPPROTO_TCP, WS_TCP_NODELAY, reinterpret_cast<const char*>(&on), 4),
                  0);
        set_dword_option(s, WS_SO_SNDTIMEO, 45000);
        set_dword_option(s, WS_SO_RCVTIMEO, receive_timeout_ms);
        const ws_sockaddr_in server = address("127.0.0.1", listener_.port());
        EXPECT_EQ(ws2().connect(s, name(server), sizeof server), 0) << ws2().WSAGetLastError();
        // The listener's accept pairs with the connect above; a failed accept leaves far_end_
        // negative and is reported on the next line.
        far_end_ = listener_.accept();
        EXPECT_GE(far_end_, 0);
        return s;
    }
    // Tests that close the far end themselves set far_end_ to -1, so it is never closed twice.
    void TearDown() override {
        if (far_end_ >= 0) peer::close(far_end_);
        Ws2Test::TearDown();
    }

    peer::Listener listener_;
    int far_end_ = -1;
};

TEST_F(TcpTest, RoundTripAndOrderlyClose) {
    const SOCKET s = connect_client();
    EXPECT_EQ(ws2().send(s, "hello", 5, 0), 5);
    EXPECT_EQ(peer::read_exactly(far_end_, 5), "hello");
    ASSERT_TRUE(peer::send_all(far_end_, "world!"));
    char buffer[16] = {};
    int got = 0;
    // A stream receive can return fewer bytes than the far end sent, so receiving repeats until
    // all six bytes have arrived, each time into the room still left.
    while (got < 6) {
        const int n = ws2().recv(s, buffer + got, sizeof buffer - got, 0);
        ASSERT_GT(n, 0) << ws2().WSAGetLastError();
        got += n;
    }
    EXPECT_EQ(std::string(buffer, 6), "world!");

    ws_sockaddr_in remote{};
    int length = sizeof remote;
    ASSERT_EQ(ws2().getpeername(s, reinterpret_cast<ws_sockaddr*>(&remote), &length), 0);
    // An IPv4 address record written back by getpeername is 16 bytes long.
    EXPECT_EQ(length, 16);
    EXPECT_EQ(ws2().ntohs(remote.sin_port), listener_.port());
    EXPECT_STREQ(ws2().inet_ntoa(remote.sin_addr), "127.0.0.1");

    peer::close(far_end_);
    far_end_ = -1;
    // Once the far end has closed, a receive returns 0 rather than an error.
    EXPECT_EQ(ws2().recv(s, buffer, sizeof buffer, 0), 0);  // orderly close
    EXPECT_EQ(ws2().closesocket(s), 0);
    // A second close of the same handle fails with WSAENOTSOCK, which shows the first close
    // released it.
    EXPECT_EQ(ws2().closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(ws2().WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(TcpTest, ReceiveTimeOutReportsTimedOut) {
    // The 200 ms receive time-out is checked against a floor of 180 ms, leaving slack for timer
    // granularity.
    const SOCKET s = connect_client(200);
    char buffer[8];
    const auto start = Clock::now();
    EXPECT_EQ(ws2().recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(ws2().WSAGetLastError(), WSAETIMEDOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(180));
    ws2().closesocket(s);
}

TEST_F(TcpTest, NonBlockingReceiveWouldBlock) {
    const SOCKET s = connect_client();
    u_long on = 1;
    // A nonzero argument to FIONBIO makes the socket non-blocking; the far end sends nothing, so
    // the receive fails at once instead of waiting.
    ASSERT_EQ(ws2().ioctlsocket(s, static_cast<long>(WS_FIONBIO), &on), 0);
    char buffer[8];
    EXPECT_EQ(ws2().recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(ws2().WSAGetLastError(), WSAEWOULDBLOCK);
    ws2().closesocket(s);
}

TEST_F(TcpTest, SendAfterShutdownIsRefused) {
    const SOCKET s = connect_client();
    ASSERT_EQ(ws2().shutdown(s, WS_SD_SEND), 0);
    EXPECT_EQ(peer::read_exactly(far_end_, 1), "");  // the far end sees the end of data
    // After a send shutdown, a later send reports WSAESHUTDOWN rather than a connection error.
    EXPECT_EQ(ws2().send(s, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(ws2().WSAGetLastError(), WSAESHUTDOWN);
    ws2().closesocket(s);
}

// The test passes only if the refused connect leaves the same handle able to connect to the
// listener afterwards.
TEST_F(TcpTest, RefusedConnectLeavesTheSocketUsable) {
    const SOCKET s = ws2().socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    const ws_sockaddr_in nobody = address("127.0.0.1", peer::closed_port());
    EXPECT_EQ(ws2().connect(s, name(nobody), sizeof nobody), SOCKET_ERROR);
    EXPECT_EQ(ws2().WSAGetLastError(), WSAECONNREFUSED);
    // The device link tries the next address on the same socket.
    const ws_sockaddr_in server = address("127.0.0.1", listener_.port());
    EXPECT_EQ(ws2().connect(s, name(server), sizeof server), 0) << ws2().WSAGetLastError();
    // Kept in far_end_ so TearDown closes it.
    far_end_ = listener_.accept();
    ws2().closesocket(s);
}

// Each call in the table is expected to fail with SOCKET_ERROR and set its own platform error. The
// tcp socket is never connected, which is why send reports WSAENOTCONN. socket results are cast to
// int so that INVALID_SOCKET compares equal to SOCKET_ERROR.
TEST_F(Ws2Test, BadArgumentsGetThePlatformErrors) {
    const SOCKET tcp = ws2().socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    const DWORD value = 1;
    const char* option = reinterpret_cast<const char*>(&value);
    char buffer[4];
    u_long argument = 0;
    struct Case {
        const char* what;
        std::function<int()> call;
        int error;
    };
    const Case cases[] = {
        {"closesocket of no socket", [&] { return ws2().closesocket(INVALID_SOCKET); }, WSAENOTSOCK},
        {"closesocket of a descriptor not ours", [&] { return ws2().closesocket(0); }, WSAENOTSOCK},
        {"socket of another family", [&] { return static_cast<int>(ws2().socket(23, WS_SOCK_STREAM, 0)); },
         WSAEAFNOSUPPORT},
        {"socket of another type", [&] { return static_cast<int>(ws2().socket(WS_AF_INET, 3, 0)); },
         WSAESOCKTNOSUPPORT},
        {"socket with a wrong protocol",
         [&] { return static_cast<int>(ws2().socket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_UDP)); },
         WSAEPROTONOSUPPORT},
        {"option of an unknown level", [&] { return ws2().setsockopt(tcp, 0x1234, 1, option, 4); },
         WSAEINVAL},
        {"unknown socket option", [&] { return ws2().setsockopt(tcp, WS_SOL_SOCKET, 0x7777, option, 4); },
         WSAENOPROTOOPT},
        {"short option value",
         [&] { return ws2().setsockopt(tcp, WS_SOL_SOCKET, WS_SO_RCVTIMEO, option, 2); }, WSAEFAULT},
        {"bind without address", [&] { return ws2().bind(tcp, nullptr, 16); }, WSAEFAULT},
        {"recv without buffer", [&] { return ws2().recv(tcp, nullptr, 4, 0); }, WSAEFAULT},
        {"recv with unknown flags", [&] { return ws2().recv(tcp, buffer, 4, 0x400); }, WSAEOPNOTSUPP},
        {"send on an unconnected stream", [&] { return ws2().send(tcp, "x", 1, 0); }, WSAENOTCONN},
        {"ioctl without argument",
         [&] { return ws2().ioctlsocket(tcp, static_cast<long>(WS_FIONREAD), nullptr); }, WSAEFAULT},
        {"unknown ioctl", [&] { return ws2().ioctlsocket(tcp, 0x1234, &argument); }, WSAEINVAL},
        {"shutdown with unknown direction", [&] { return ws2().shutdown(tcp, 7); }, WSAEINVAL},
    };
    // The error is read right after each call, before the next call can overwrite it.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), SOCKET_ERROR) << c.what;
        EXPECT_EQ(ws2().WSAGetLastError(), c.error) << c.what;
    }
    ws2().closesocket(tcp);
}

// Four client threads each make 20 connections. A single server thread accepts all 80 connections
// one after another, reads 4 bytes from each, echoes them and closes.
TEST_F(Ws2Test, ParallelConnectionsFromManyThreads) {
    peer::Listener listener;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::atomic<int> accepted{0};
    std::thread server([&] {
        for (int i = 0; i < kThreads * kRounds; ++i) {
            const int fd = listener.accept();
            // A failed accept ends the server early, and accepted then falls short of 80.
            if (fd < 0) return;
            ++accepted;
            const std::string request = peer::read_exactly(fd, 4);
            peer::send_all(fd, request);
            peer::close(fd);
        }
    });
    std::atomic<int> echoed{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop variable changes while the threads run.
        clients.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const SOCKET s = ws2().socket(WS_AF_INET, WS_SOCK_STREAM, 0);
                const ws_sockaddr_in server_address = address("127.0.0.1", listener.port());
                // A failed connect ends this thread's rounds, so echoed falls short and the final
                // check fails instead of the test hanging.
                if (ws2().connect(s, name(server_address), sizeof server_address) != 0) break;
                // For t from 0 to 3, "req" plus one digit is exactly 4 bytes, which matches the
                // server's 4-byte read and the 4-byte reply buffer.
                const std::string request = "req" + std::to_string(t);
                ws2().send(s, request.data(), 4, 0);
                char reply[4];
                WSABUF buffer{4, reply};
                WSAOVERLAPPED overlapped{};
                overlapped.hEvent = ws2().WSACreateEvent();
                DWORD flags = 0;
                DWORD got = 0;
                const int started = ws2().WSARecv(s, &buffer, 1, &got, &flags, &overlapped, nullptr);
                // Both an immediate completion and a pending receive go on to wait on the event.
                // The overlapped result, not the wait, decides whether the echo counts.
                if (started == 0 || ws2().WSAGetLastError() == WSA_IO_PENDING) {
                    kvt_event_wait(static_cast<kvt_event_t>(overlapped.hEvent), peer::kWaitMs);
                    if (ws2().WSAGetOverlappedResult(s, &overlapped, &got, 0, &flags) && got > 0 &&
                        std::string(reply, got) == request.substr(0, got)) {
                        ++echoed;
                    }
                }
                ws2().closesocket(s);
                ws2().WSACloseEvent(overlapped.hEvent);
            }
        });
    }
    for (auto& client : clients) client.join();
    server.join();
    // Both counts must reach kThreads * kRounds = 80.
    EXPECT_EQ(accepted, kThreads * kRounds);
    EXPECT_EQ(echoed, kThreads * kRounds);
}

}  // namespace
