/*
 * Wraps the system calls behind the two kinds of channel the service uses: abstract-namespace Unix
 * sequenced-packet sockets between programs and the service, and IPv4 UDP sockets on the service
 * ports. Local sends can attach one descriptor as SCM_RIGHTS data, and local receives take it back
 * out and close any extras. UDP receives read IP_PKTINFO to learn the arriving interface, and UDP
 * sends use it to pick a source address. Each call returns a negative errno on failure and closes
 * the socket it opened before returning that error.
 */
#include "local_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "raw_socket_calls.h"

namespace kvt::netbios {

namespace {

// sun_path[0] stays 0 from the memset, which marks the address as abstract; the name follows with
// no terminator, so the returned length is what ends it (a 19-byte name gives offsetof(sun_path) +
// 20).
socklen_t abstractAddress(const char* name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(name);
    std::memcpy(address.sun_path + 1, name, length);  // leading NUL: abstract
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

}  // namespace

// A second bind of the same abstract name fails with -EADDRINUSE, which is how a running service
// is detected; on any failure the half-made socket is closed and only the code is returned.
int localListen(const char* name) {
    const int fd = static_cast<int>(raw::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (fd < 0) return fd;
    sockaddr_un address;
    const socklen_t length = abstractAddress(name, address);
    long result = raw::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    // listen is called directly rather than through raw::, so its error is taken from errno and
    // negated to match the raw results.
    if (result == 0 && listen(fd, 64) != 0) result = -errno;
    if (result != 0) {
        close(fd);
        return static_cast<int>(result);
    }
    return fd;
}

// The connect is retried on EINTR; with no service bound to the name it fails and the socket is
// closed.
int localConnect(const char* name) {
    const int fd = static_cast<int>(raw::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (fd < 0) return fd;
    sockaddr_un address;
    const socklen_t length = abstractAddress(name, address);
    const long result =
        raw::retry_interrupted([&] { return raw::connect(fd, reinterpret_cast<sockaddr*>(&address), length); });
    if (result < 0) {
        close(fd);
        return static_cast<int>(result);
    }
    return fd;
}

// Only EINTR repeats the accept; any other error comes back as -errno, and the accepted socket is
// close-on-exec.
int localAccept(int listener) {
    for (;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return fd >= 0 ? fd : -errno;
    }
}

long localSend(int socket, const void* data, std::size_t length, int fd) {
    iovec piece{const_cast<void*>(data), length};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    // Room for exactly one descriptor; msg_control is only set when fd >= 0, so a plain message
    // carries no control data at all.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
    return raw::retry_interrupted([&] { return raw::sendmsg(socket, &message, MSG_NOSIGNAL); });
}

long localReceive(int socket, void* data, std::size_t length, int* fd) {
    iovec piece{data, length};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    // Room for up to four descriptors, so a peer that attaches several still has all of them
    // received and can have the extras closed below rather than leaked.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const long result = raw::retry_interrupted([&] { return raw::recvmsg(socket, &message, MSG_CMSG_CLOEXEC); });
    // *fd is reset before the result is checked, so the caller sees -1 on failure as well as when
    // nothing was attached.
    if (fd != nullptr) *fd = -1;
    if (result < 0) return result;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        // The descriptor count comes from the data length of the header: one int gives
        // (CMSG_LEN(4) - CMSG_LEN(0)) / 4 = 1.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof received);
            // Only the first descriptor is kept, and only when the caller asked for one; every
            // other one is closed here.
            if (fd != nullptr && *fd < 0) {
                *fd = received;
            } else {
                close(received);  // more than we asked for
            }
        }
    }
    return result;
}

// Nonblocking and bound to address 0 (all local addresses); SO_BROADCAST allows sends to subnet
// broadcast addresses and IP_PKTINFO makes each receive report its interface. The port is put into
// network byte order by swapping its bytes.
int udpServiceSocket(std::uint16_t port) {
    const int fd = static_cast<int>(raw::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd < 0) return fd;
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = __builtin_bswap16(port);
    long result = raw::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (result == 0) result = raw::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    if (result == 0) result = raw::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (result == 0) result = raw::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (result != 0) {
        close(fd);
        return static_cast<int>(result);
    }
    return fd;
}

long udpReceive(int socket, void* data, std::size_t length, std::uint32_t* fromNet, std::uint16_t* fromPort,
                int* interfaceIndex) {
    iovec piece{data, length};
    sockaddr_in from{};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_DONTWAIT makes an empty queue return an error at once, which is what ends the service's
    // drain loop.
    const long result = raw::retry_interrupted([&] { return raw::recvmsg(socket, &message, MSG_DONTWAIT); });
    if (result < 0) return result;
    *fromNet = from.sin_addr.s_addr;
    *fromPort = __builtin_bswap16(from.sin_port);
    *interfaceIndex = 0;
    // interfaceIndex stays 0 when no IP_PKTINFO record came with the datagram.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            *interfaceIndex = info.ipi_ifindex;
        }
    }
    // A datagram longer than the buffer is reported as -EMSGSIZE after the sender fields are
    // filled, so the caller can skip it and read on.
    if (message.msg_flags & MSG_TRUNC) return -EMSGSIZE;
    return result;
}

long udpSend(int socket, const void* data, std::size_t length, std::uint32_t sourceNet, std::uint32_t toNet,
             std::uint16_t toPort) {
    iovec piece{const_cast<void*>(data), length};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = __builtin_bswap16(toPort);
    to.sin_addr.s_addr = toNet;
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    // With a nonzero sourceNet, ipi_spec_dst selects the local address the packet leaves from, so
    // a send from an adapter carries that adapter's address; with 0 the kernel chooses.
    if (sourceNet != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = sourceNet;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    return raw::retry_interrupted([&] { return raw::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT); });
}

}  // namespace kvt::netbios
