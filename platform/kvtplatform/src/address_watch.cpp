// Notification of IPv4 address changes: a netlink socket in the IPv4 address
// group of the routing family.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>

#include "kvt/posix_net.h"
#include "raw_socket_calls.h"

namespace {

bool is_address_change(const nlmsghdr* header) {
    return header->nlmsg_type == RTM_NEWADDR || header->nlmsg_type == RTM_DELADDR;
}

}  // namespace

extern "C" int kvt_addr_watch_open(void) {
    const long fd = kvt::raw::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return static_cast<int>(fd);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR;
    const long bound =
        kvt::raw::bind(static_cast<int>(fd), reinterpret_cast<const sockaddr*>(&local), sizeof local);
    if (bound < 0) {
        kvt_sock_close(static_cast<int>(fd));
        return static_cast<int>(bound);
    }
    return static_cast<int>(fd);
}

extern "C" int kvt_addr_watch_drain(int fd) {
    alignas(nlmsghdr) char buffer[8192];
    int changed = 0;
    for (;;) {
        iovec piece{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        const long length =
            kvt::raw::retry_interrupted([&] { return kvt::raw::recvmsg(fd, &message, MSG_DONTWAIT); });
        if (length == -EAGAIN) return changed;
        if (length == -ENOBUFS) {  // notifications were dropped: some of them may have been changes
            changed = 1;
            continue;
        }
        if (length < 0) return static_cast<int>(length);
        if (length == 0) return changed;
        // Unsigned, so that the netlink macros compare like with like.
        unsigned int left = static_cast<unsigned int>(length);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (is_address_change(header)) changed = 1;
        }
    }
}
