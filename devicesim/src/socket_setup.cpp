/*
 * Opens and configures the simulator's listening TCP sockets and bound UDP sockets. Each public
 * function builds a label from the protocol, address and port, then hands prepare a newly opened
 * descriptor and one lambda per setup call. prepare runs the lambdas in the listed order. It
 * returns the ready descriptor, or closes it and fills error with the step that failed and the
 * system reason.
 */
#include "socket_setup.h"

#include <cstring>

#include "kvt/devsim/ipv4.h"
#include "kvt/posix_net.h"

namespace kvt::devsim {
namespace {

// Passed to listen as the backlog of connections waiting to be accepted.
constexpr int kListenBacklog = 16;

using Step = std::pair<const char*, int>;

// Runs the steps in order; the first failure closes the socket and names the step.
template <typename... Steps>
int prepare(int fd, const std::string& what, std::string& error, Steps... steps) {
    // Socket opening reports failure as a negative errno, so -fd gives strerror its code; nothing
    // is open yet, so nothing needs closing.
    if (fd < 0) {
        error = "cannot create a socket for " + what + ": " + std::strerror(-fd);
        return -1;
    }
    const auto run = [&](const auto& step) {
        const Step done = step(fd);
        if (done.second >= 0) return true;
        error = "cannot " + std::string(done.first) + " " + what + ": " + std::strerror(-done.second);
        return false;
    };
    // The && fold stops at the first false, so no later step runs on a socket whose earlier step
    // already failed.
    if ((run(steps) && ...)) return fd;
    kvt_sock_close(fd);
    return -1;
}

}  // namespace

int open_tcp_listener(uint32_t address_net, uint16_t port, std::string& error) {
    const std::string what = "TCP " + format_ipv4(address_net) + ":" + std::to_string(port);
    // Address reuse lets a restarted simulator listen again while old
    // connections linger; TCP still refuses a second listener on the same address.
    return prepare(
        kvt_sock_open(KVT_SOCK_STREAM), what, error,
        [](int fd) {
            // Reuse is set before bind, because the option only affects binds made after it.
            return Step{"set address reuse on", kvt_sock_set_reuse(fd, 1)};
        },
        [&](int fd) {
            return Step{"bind", kvt_sock_bind(fd, address_net, port)};
        },
        [](int fd) {
            return Step{"listen on", kvt_sock_listen(fd, kListenBacklog)};
        },
        [](int fd) {
            return Step{"make non-blocking", kvt_sock_set_nonblocking(fd, 1)};
        });
}

int open_udp_socket(uint32_t address_net, uint16_t port, std::string& error) {
    const std::string what = "UDP " + format_ipv4(address_net) + ":" + std::to_string(port);
    return prepare(
        kvt_sock_open(KVT_SOCK_DGRAM), what, error,
        [](int fd) {
            return Step{"set address reuse on", kvt_sock_set_reuse(fd, 1)};
        },
        [](int fd) {
            return Step{"allow broadcasts on", kvt_sock_set_broadcast(fd, 1)};
        },
        [&](int fd) {
            return Step{"bind", kvt_sock_bind(fd, address_net, port)};
        },
        [](int fd) {
            return Step{"make non-blocking", kvt_sock_set_nonblocking(fd, 1)};
        });
}

}  // namespace kvt::devsim
