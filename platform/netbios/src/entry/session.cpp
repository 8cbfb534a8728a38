/*
 * Reads and writes session-service messages on a session's socket. Each message is a 4-byte header
 * followed by its body. `waitFor` is the one blocking point for both directions: it returns early
 * when the optional wake descriptor becomes readable. `receiveMessage` keeps its progress in the
 * `Session` (partial header bytes, whether a body is being read, how much of it remains), so a
 * body larger than the caller's buffer is handed over across several calls. `sendMessage` pushes a
 * header and two body pieces through a non-blocking gathered send until every byte is out.
 */
#include "session.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "kvt/posix_net.h"
#include "session_packet.h"

namespace kvt::netbios {

namespace {
using Clock = std::chrono::steady_clock;

// Timeouts count in 500 ms units: 4 gives a deadline 2 s from now.
Clock::time_point deadlineOf(std::uint8_t units) {
    return Clock::now() + std::chrono::milliseconds(500) * units;
}
}  // namespace

Wait waitFor(int fd, bool writable, int wakeFd, Clock::time_point deadline, bool limited) {
    for (;;) {
        pollfd fds[2] = {{fd, static_cast<short>(writable ? POLLOUT : POLLIN), 0}, {wakeFd, POLLIN, 0}};
        int timeout = -1;
        if (limited) {
            // The time left is recomputed on every pass, so a poll interrupted by a signal does
            // not extend the deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return Wait::TimedOut;
            timeout = static_cast<int>(left);
        }
        const int ready = poll(fds, wakeFd >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Wait::Failed;
        if (ready == 0) return Wait::TimedOut;
        // A wake-up takes priority when the socket is ready at the same moment.
        if (wakeFd >= 0 && fds[1].revents != 0) return Wait::Woken;
        return Wait::Ready;
    }
}

std::uint8_t receiveMessage(Session& session, std::uint8_t* buffer, std::uint16_t* length, int wakeFd,
                            bool keepAliveEnds) {
    const bool limited = session.rto != 0;
    // The deadline is set once, so all reads in this call share a single timeout.
    const auto deadline = deadlineOf(session.rto);
    const std::size_t capacity = *length;
    std::size_t filled = 0;
    for (;;) {
        // With a capacity of 600 and a 1000-byte body, the first call returns NRC_INCOMP with 600
        // bytes. The next call returns NRC_GOODRET with the remaining 400. A zero-length body ends
        // here at once with length 0.
        if (session.inMessage && (session.remaining == 0 || filled == capacity)) {
            *length = static_cast<std::uint16_t>(filled);
            if (session.remaining == 0) {
                session.inMessage = false;
                return NRC_GOODRET;
            }
            return NRC_INCOMP;
        }
        const Wait wait = waitFor(session.fd, false, wakeFd, deadline, limited);
        if (wait == Wait::Woken) {
            *length = static_cast<std::uint16_t>(filled);
            return Woken;
        }
        if (wait == Wait::TimedOut) {
            *length = static_cast<std::uint16_t>(filled);
            // What arrived of a message is handed over; the rest follows.
            return filled > 0 ? NRC_INCOMP : NRC_CMDTMO;
        }
        if (wait == Wait::Failed) return NRC_SABORT;
        long got = 0;
        if (!session.inMessage) {
            // The header may arrive in pieces. `headerBytes` carries the partial count across loop
            // passes and across calls.
            got = kvt_sock_recv(session.fd, session.header + session.headerBytes, 4 - session.headerBytes);
        } else {
            const std::size_t want = std::min<std::size_t>(session.remaining, capacity - filled);
            got = kvt_sock_recv(session.fd, buffer + filled, want);
        }
        // A readiness report can still find no data on the non-blocking socket, so the wait is
        // repeated.
        if (got == -EAGAIN || got == -EWOULDBLOCK) continue;
        if (got < 0) return NRC_SABORT;
        if (got == 0) {
            // An end between messages is a hang-up; inside one it is not.
            *length = static_cast<std::uint16_t>(filled);
            return (session.inMessage || session.headerBytes != 0) ? NRC_SABORT : NRC_SCLOSED;
        }
        if (session.inMessage) {
            filled += static_cast<std::size_t>(got);
            session.remaining -= static_cast<std::uint32_t>(got);
            continue;
        }
        session.headerBytes += static_cast<std::size_t>(got);
        if (session.headerBytes < 4) continue;
        session.headerBytes = 0;
        const auto header = parseSessionHeader(std::span<const std::uint8_t, 4>(session.header, 4));
        if (!header) return NRC_SABORT;
        if (header->type == ss::KeepAlive && header->length == 0) {
            // Keep-alives are skipped unless the caller wants one to end the wait, which then
            // reports a timeout with no data.
            if (!keepAliveEnds) continue;
            *length = 0;
            return NRC_CMDTMO;
        }
        if (header->type != ss::Message) return NRC_SABORT;
        session.inMessage = true;
        session.remaining = header->length;
    }
}

std::uint8_t sendMessage(Session& session, const std::uint8_t* first, std::size_t firstLength,
                         const std::uint8_t* second, std::size_t secondLength, int wakeFd) {
    std::uint8_t header[4];
    putSessionHeader(header, ss::Message, static_cast<std::uint32_t>(firstLength + secondLength));
    kvt_buffer pieces[3] = {{header, 4},
                            {const_cast<std::uint8_t*>(first), firstLength},
                            {const_cast<std::uint8_t*>(second), secondLength}};
    std::size_t index = 0;
    const bool limited = session.sto != 0;
    const auto deadline = deadlineOf(session.sto);
    while (index < 3) {
        // Empty pieces are stepped over before the send. A zero-length body therefore sends only
        // the header.
        if (pieces[index].length == 0) {
            ++index;
            continue;
        }
        const long sent = kvt_sock_sendv(session.fd, pieces + index, 3 - index, KVT_MSG_DONTWAIT, 0, 0);
        if (sent == -EAGAIN || sent == -EWOULDBLOCK) {
            const Wait wait = waitFor(session.fd, true, wakeFd, deadline, limited);
            if (wait == Wait::Woken) return Woken;
            if (wait == Wait::TimedOut) return NRC_CMDTMO;
            if (wait == Wait::Failed) return NRC_SABORT;
            continue;
        }
        if (sent < 0) return NRC_SABORT;
        std::size_t left = static_cast<std::size_t>(sent);
        // A partial send advances across the pieces. With a header of 4, a first piece of 10 and 7
        // bytes sent, the header is used up and the first piece moves 3 bytes ahead.
        while (left > 0 && index < 3) {
            const std::size_t take = std::min(left, pieces[index].length);
            pieces[index].data = static_cast<std::uint8_t*>(pieces[index].data) + take;
            pieces[index].length -= take;
            left -= take;
            if (pieces[index].length == 0) ++index;
        }
    }
    // `lastSend` is updated only once the whole message has gone out.
    session.lastSend = Clock::now();
    return NRC_GOODRET;
}

}  // namespace kvt::netbios
