// Waiting for descriptors: poll for a few, epoll for the socket library's I/O
// thread, and an eventfd to wake that thread.
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "kvt/posix_net.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, for poll: -1 waits without limit.
int remaining_ms(bool unlimited, Clock::time_point deadline) {
    // A deadline 250 ms ahead with 100 ms elapsed gives 150. A deadline already passed gives 0, so
    // the wait only checks the descriptors once.
    if (unlimited) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Read interest also asks for EPOLLRDHUP, so a peer's half-close wakes a reader. Bits other than
// KVT_POLL_IN and KVT_POLL_OUT are ignored.
uint32_t native_events(uint32_t events) {
    uint32_t native = 0;
    if (events & KVT_POLL_IN) native |= EPOLLIN | EPOLLRDHUP;
    if (events & KVT_POLL_OUT) native |= EPOLLOUT;
    return native;
}

// Urgent data and a peer's half-close both read as KVT_POLL_IN. EPOLLERR and EPOLLHUP, which epoll
// reports without being asked, become KVT_POLL_ERR.
uint32_t reported_events(uint32_t native) {
    uint32_t events = 0;
    if (native & (EPOLLIN | EPOLLRDHUP | EPOLLPRI)) events |= KVT_POLL_IN;
    if (native & EPOLLOUT) events |= KVT_POLL_OUT;
    if (native & (EPOLLERR | EPOLLHUP)) events |= KVT_POLL_ERR;
    return events;
}

}  // namespace

// Returns the index of the first descriptor with any event, so the lowest index wins when several
// are ready; a hang-up or an error also counts as an event. An invalid descriptor earlier in the
// array gives -EBADF instead. A timeout gives -ETIMEDOUT.
extern "C" int kvt_wait_readable(const int* fds, size_t count, uint32_t milliseconds) {
    if (fds == nullptr || count == 0) return -EINVAL;
    try {
        std::vector<pollfd> entries(count);
        for (size_t i = 0; i < count; ++i) entries[i] = pollfd{fds[i], POLLIN, 0};
        const bool unlimited = milliseconds == KVT_INFINITE;
        // The deadline is fixed once, so a wait resumed after EINTR only waits for the time that
        // is left.
        const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : milliseconds);
        for (;;) {
            const int ready = poll(entries.data(), entries.size(), remaining_ms(unlimited, deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return -errno;
            if (ready == 0) return -ETIMEDOUT;
            for (size_t i = 0; i < count; ++i) {
                if (entries[i].revents & POLLNVAL) return -EBADF;
                if (entries[i].revents != 0) return static_cast<int>(i);
            }
        }
    } catch (...) {
        return -ENOMEM;
    }
}

extern "C" int kvt_poller_open(void) {
    const int fd = epoll_create1(EPOLL_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

// EPOLLONESHOT disables the descriptor after one event, so each watch delivers at most one event
// until it is watched again. MOD re-arms an existing registration first, and ENOENT then means the
// descriptor is new, so it is added. `key` comes back unchanged in kvt_poll_event.
extern "C" int kvt_poller_watch(int poller, int fd, uint32_t events, uint64_t key) {
    epoll_event entry{};
    entry.events = native_events(events) | EPOLLONESHOT;
    entry.data.u64 = key;
    if (epoll_ctl(poller, EPOLL_CTL_MOD, fd, &entry) == 0) return 0;
    if (errno != ENOENT) return -errno;
    return epoll_ctl(poller, EPOLL_CTL_ADD, fd, &entry) == 0 ? 0 : -errno;
}

// Forgetting a descriptor that is not registered counts as success.
extern "C" int kvt_poller_forget(int poller, int fd) {
    if (epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr) == 0 || errno == ENOENT) return 0;
    return -errno;
}

// Returns at most min(capacity, 32) events per call: a capacity of 100 still yields at most 32. A
// timeout returns 0, not -ETIMEDOUT as in kvt_wait_readable.
extern "C" int kvt_poller_wait(int poller, kvt_poll_event* out, size_t capacity, uint32_t milliseconds) {
    if (out == nullptr || capacity == 0) return -EINVAL;
    constexpr size_t kBatch = 32;
    epoll_event native[kBatch];
    const int limit = static_cast<int>(capacity < kBatch ? capacity : kBatch);
    const bool unlimited = milliseconds == KVT_INFINITE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : milliseconds);
    for (;;) {
        const int ready = epoll_wait(poller, native, limit, remaining_ms(unlimited, deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -errno;
        for (int i = 0; i < ready; ++i)
            out[i] = kvt_poll_event{native[i].data.u64, reported_events(native[i].events)};
        return ready;
    }
}

// The counter starts at 0, and the descriptor is non-blocking, so signal and clear never block.
extern "C" int kvt_wake_open(void) {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd >= 0 ? fd : -errno;
}

// Each signal adds 1, and any nonzero counter makes the descriptor readable. Several signals
// before a clear therefore wake a waiter only once.
extern "C" int kvt_wake_signal(int fd) {
    const uint64_t one = 1;
    for (;;) {
        if (write(fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) return 0;
        if (errno == EAGAIN) return 0;  // the counter is full: it is signalled already
        if (errno != EINTR) return -errno;
    }
}

// One read resets the counter to 0. EAGAIN means it was 0 already; both cases count as cleared.
extern "C" int kvt_wake_clear(int fd) {
    uint64_t count = 0;
    for (;;) {
        if (read(fd, &count, sizeof count) >= 0 || errno == EAGAIN) return 0;
        if (errno != EINTR) return -errno;
    }
}
