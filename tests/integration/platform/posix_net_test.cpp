// The POSIX wrappers that the simulator uses directly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "kvt/posix_net.h"

namespace {

uint32_t loopback() {
    const uint8_t bytes[4] = {127, 0, 0, 1};
    uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

TEST(PosixNet, DatagramRoundTripWithWaitAndPendingBytes) {
    const int receiver = kvt_sock_open(KVT_SOCK_DGRAM);
    const int sender = kvt_sock_open(KVT_SOCK_DGRAM);
    ASSERT_GE(receiver, 0);
    ASSERT_GE(sender, 0);
    ASSERT_EQ(kvt_sock_bind(receiver, loopback(), 0), 0);
    uint16_t port = 0;
    ASSERT_EQ(kvt_sock_local(receiver, nullptr, &port), 0);
    // With no data and a zero time-out the wait returns -ETIMEDOUT at once instead of blocking.
    EXPECT_EQ(kvt_wait_readable(&receiver, 1, 0), -ETIMEDOUT);
    ASSERT_EQ(kvt_sock_sendto(sender, "ping", 4, loopback(), port), 4);
    const int fds[2] = {sender, receiver};
    ASSERT_EQ(kvt_wait_readable(fds, 2, 5000), 1);
    // The pending count is the whole four-byte datagram before it is read.
    EXPECT_EQ(kvt_sock_pending(receiver), 4);
    char buffer[8];
    uint32_t from = 0;
    uint16_t from_port = 0;
    ASSERT_EQ(kvt_sock_recvfrom(receiver, buffer, sizeof buffer, &from, &from_port), 4);
    EXPECT_EQ(from, loopback());
    uint16_t sender_port = 0;
    kvt_sock_local(sender, nullptr, &sender_port);
    EXPECT_EQ(from_port, sender_port);
    // A destination port of 0 is refused with -EINVAL instead of being sent.
    EXPECT_EQ(kvt_sock_sendto(sender, "x", 1, loopback(), 0), -EINVAL);
    kvt_sock_close(sender);
    kvt_sock_close(receiver);
}

TEST(PosixNet, ErrorsComeBackAsNegativeErrno) {
    // Each wrapper reports failure as a negative errno value rather than -1; 99 is not a known
    // socket type.
    EXPECT_EQ(kvt_sock_open(99), -EINVAL);
    EXPECT_EQ(kvt_sock_close(-1), -EBADF);
    EXPECT_EQ(kvt_sock_send(-1, "x", 1), -EBADF);
    const int fd = kvt_sock_open(KVT_SOCK_STREAM);
    // An unconnected stream socket refuses a receive, even of zero bytes.
    EXPECT_EQ(kvt_sock_recv(fd, nullptr, 0), -ENOTCONN);
    EXPECT_EQ(kvt_sock_shutdown(fd, 5), -EINVAL);
    kvt_sock_close(fd);
}

TEST(PosixNet, ReceiveTimeOutEndsABlockingReceive) {
    const int fd = kvt_sock_open(KVT_SOCK_DGRAM);
    ASSERT_EQ(kvt_sock_bind(fd, loopback(), 0), 0);
    // A 100 ms receive time-out; the lower bound below allows 10 ms of clock slack.
    ASSERT_EQ(kvt_sock_set_timeout(fd, 1, 100), 0);
    char buffer[4];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kvt_sock_recv(fd, buffer, sizeof buffer), -EAGAIN);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    kvt_sock_close(fd);
}

// Signals that interrupt a blocking receive again and again: the receive
// still ends when its time-out is over, not a whole time-out after the last
// signal.
TEST(PosixNet, InterruptedReceiveWaitsOnlyForTheTimeThatRemains) {
    struct sigaction action{};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: the receive sees EINTR
    struct sigaction before{};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);

    const int fd = kvt_sock_open(KVT_SOCK_DGRAM);
    ASSERT_EQ(kvt_sock_bind(fd, loopback(), 0), 0);
    ASSERT_EQ(kvt_sock_set_timeout(fd, 1, 300), 0);
    std::atomic<bool> done{false};
    // The main thread is the one blocked in the receive, so the signals are aimed at it with
    // pthread_kill.
    const pthread_t receiver = pthread_self();
    std::thread interrupter([&] {
        // The interrupter gives up after ten seconds, so a receive that never returns cannot keep
        // it running.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < giveUp) {
            pthread_kill(receiver, SIGUSR1);
            std::this_thread::yield();
        }
    });
    char buffer[4];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kvt_sock_recv(fd, buffer, sizeof buffer), -EAGAIN);
    const auto waited = std::chrono::steady_clock::now() - start;
    done = true;
    interrupter.join();
    // 290 ms allows slack under the 300 ms time-out, while five seconds is far above it, so a
    // time-out that restarts with each signal fails the upper bound.
    EXPECT_GE(waited, std::chrono::milliseconds(290));
    EXPECT_LT(waited, std::chrono::seconds(5)) << "each signal started the time-out anew";
    kvt_sock_close(fd);
    // Restores the handler saved before the test.
    sigaction(SIGUSR1, &before, nullptr);
}

TEST(PosixNet, PollerReportsOnceUntilWatchedAgain) {
    const int poller = kvt_poller_open();
    const int wake = kvt_wake_open();
    ASSERT_GE(poller, 0);
    ASSERT_GE(wake, 0);
    // 42 is the caller's key, handed back in each event for this descriptor.
    ASSERT_EQ(kvt_poller_watch(poller, wake, KVT_POLL_IN, 42), 0);
    kvt_poll_event events[4];
    EXPECT_EQ(kvt_poller_wait(poller, events, 4, 0), 0);
    ASSERT_EQ(kvt_wake_signal(wake), 0);
    ASSERT_EQ(kvt_poller_wait(poller, events, 4, 5000), 1);
    EXPECT_EQ(events[0].key, 42u);
    EXPECT_TRUE(events[0].events & KVT_POLL_IN);
    EXPECT_EQ(kvt_poller_wait(poller, events, 4, 0), 0);  // disarmed after the report
    // Watching again rearms the descriptor and replaces its key, which the next report carries.
    ASSERT_EQ(kvt_poller_watch(poller, wake, KVT_POLL_IN, 43), 0);
    ASSERT_EQ(kvt_poller_wait(poller, events, 4, 5000), 1);  // still signalled
    EXPECT_EQ(events[0].key, 43u);
    // Once the wake is cleared, a rearmed watch has nothing to report.
    ASSERT_EQ(kvt_wake_clear(wake), 0);
    ASSERT_EQ(kvt_poller_watch(poller, wake, KVT_POLL_IN, 44), 0);
    EXPECT_EQ(kvt_poller_wait(poller, events, 4, 0), 0);
    EXPECT_EQ(kvt_poller_forget(poller, wake), 0);
    // Forgetting a descriptor that is no longer watched still returns 0.
    EXPECT_EQ(kvt_poller_forget(poller, wake), 0);
    kvt_sock_close(wake);
    kvt_sock_close(poller);
}

TEST(FileLock, WriterExcludesOthersAndReadersShare) {
    // mkstemp replaces the X's in place, so `path` names the created file for the second open and
    // the unlink.
    char path[] = "/tmp/kvt-lock-XXXXXX";
    const int first = mkstemp(path);
    ASSERT_GE(first, 0);
    // A second open of the same file; the test expects the two descriptors to contend as separate
    // lock holders.
    const int second = open(path, O_RDWR | O_CLOEXEC);
    ASSERT_GE(second, 0);
    // A second argument of 1 takes an exclusive lock and 0 a shared one, as the outcomes below
    // show.
    ASSERT_EQ(kvt_file_lock(first, 1), 0);
    // The conflicting attempt fails at once with -EWOULDBLOCK rather than waiting.
    EXPECT_EQ(kvt_file_lock(second, 0), -EWOULDBLOCK);
    ASSERT_EQ(kvt_file_unlock(first), 0);
    EXPECT_EQ(kvt_file_lock(first, 0), 0);
    EXPECT_EQ(kvt_file_lock(second, 0), 0);
    EXPECT_EQ(kvt_file_lock(second, 1), -EWOULDBLOCK);
    close(first);
    close(second);
    unlink(path);
}

}  // namespace
