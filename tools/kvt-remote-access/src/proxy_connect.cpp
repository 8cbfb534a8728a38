// TCP connections to the device, straight or through an HTTP CONNECT proxy.
// The connect and the proxy's answer are awaited with a time limit; the relay
// loop waits meanwhile (connections are opened rarely, data flows without it).
#include <kvt/posix_net.h>

#include <cerrno>
#include <string>

#include "relay.h"

namespace kvt::remote {

namespace {

constexpr std::uint32_t kProxyAnswerMs = 10000;
constexpr std::size_t kMaxProxyAnswer = 8192;

// Reads the proxy's answer header byte by byte, so that no relayed byte after
// it is taken; 0 when it is "HTTP/1.x 200", else -errno.
int readProxyAnswer(int fd) {
    std::string header;
    char c = 0;
    while (header.size() < kMaxProxyAnswer && header.find("\r\n\r\n") == std::string::npos) {
        const long got = kvt_sock_recv(fd, &c, 1);
        if (got <= 0) return got < 0 ? static_cast<int>(got) : -ECONNRESET;
        header += c;
    }
    if (header.size() < 12 || header.compare(0, 7, "HTTP/1.") != 0 || header.compare(8, 4, " 200") != 0)
        return -ECONNREFUSED;
    return 0;
}

bool sendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const long put = kvt_sock_send(fd, text.data() + sent, text.size() - sent);
        if (put <= 0) return false;
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

int connectAlongRoute(const Route& route, std::uint16_t port) {
    const int fd = kvt_sock_open(KVT_SOCK_STREAM);
    if (fd < 0) return fd;
    const bool viaProxy = route.proxyPort != 0;
    int result = kvt_sock_connect(fd, viaProxy ? route.proxyNet : route.deviceNet, viaProxy ? route.proxyPort : port);
    if (result == 0 && viaProxy) {
        const std::string target = route.deviceHost + ":" + std::to_string(port);
        std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
        if (!route.proxyAuthorization.empty()) request += "Proxy-Authorization: " + route.proxyAuthorization + "\r\n";
        request += "\r\n";
        kvt_sock_set_timeout(fd, 1, kProxyAnswerMs);
        result = sendAll(fd, request) ? readProxyAnswer(fd) : -EPIPE;
        kvt_sock_set_timeout(fd, 1, 0);
    }
    if (result == 0) result = kvt_sock_set_nodelay(fd, 1);
    if (result != 0) {
        kvt_sock_close(fd);
        return result;
    }
    return fd;
}

}  // namespace kvt::remote
