/*
 * Makes a remote device's TCP ports and its datagram port reachable at a local IPv4 address. open
 * resolves the device and any proxy, binds a listener per TCP port plus one UDP socket on a given
 * or free loopback address, and registers them with a poller. run then dispatches events until
 * stop signals the wake handle. Each accepted client is paired with a new connection along the
 * route, and pump copies bytes both ways through bounded buffers, passing half-closes on in order.
 * Each datagram sender gets its own outward socket, so the device's replies can be routed back to
 * that sender.
 */
#include "relay.h"

#include <kvt/posix_net.h>
#include <kvt/xmlrpc/base64.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace kvt::remote {

namespace {

// Reading from one side stops while the other side's pending bytes reach this size, so a slow
// receiver slows its sender down.
constexpr std::size_t kStreamBuffer = 256 * 1024;  // bytes held per direction
// Large enough for any UDP datagram, so none is truncated on receipt.
constexpr std::size_t kMaxDatagram = 65536;
// Limit on distinct address and port pairs that send datagrams; each one holds its own outward
// socket.
constexpr std::size_t kMaxSenders = 1024;
constexpr int kBacklog = 16;
// Largest number of events taken from one poller wait.
constexpr std::size_t kEventBatch = 64;

// Lays the four bytes out in memory order, giving network byte order on any host: net(127, 0, 0,
// 1) is the loopback address.
std::uint32_t net(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::array<std::uint8_t, 4> bytes{a, b, c, d};
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// Inverse of net: the four bytes in memory order as dotted text.
std::string dotted(std::uint32_t addressNet) {
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &addressNet, sizeof addressNet);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}

// The first IPv4 address of a host name or dotted text; 0 when none.
std::uint32_t resolve(const std::string& host) {
    std::uint32_t address = 0;
    return kvt_resolve_ipv4(host.c_str(), &address, 1, nullptr, 0) >= 1 ? address : 0;
}

// The address fills bits 16 to 47 and the port the low 16, so each address and port combination
// maps to its own key.
std::uint64_t senderKey(std::uint32_t addressNet, std::uint16_t port) {
    return static_cast<std::uint64_t>(addressNet) << 16 | port;
}

}  // namespace

// One socket of a relayed pair, with the bytes waiting to be written to it and its end-of-stream
// state.
struct Relay::Stream {
    int fd = -1;
    std::string pending;  // read from the other side, still to be written here
    bool readEnded = false;  // this side sent its end
    bool writeShut = false;  // the other side's end was passed on here
};

struct Relay::Pair {
    std::uint64_t id = 0;
    std::array<Stream, 2> sides;  // 0: the local client, 1: the device
};

Relay::Relay() = default;

// Closes what the relay still owns: both sides of each remaining pair, the listeners, the outward
// datagram sockets, and the datagram, wake and poller handles if they were opened.
Relay::~Relay() {
    for (auto& [id, pair] : pairs_)
        for (Stream& side : pair->sides) kvt_sock_close(side.fd);
    for (const auto& [fd, port] : listeners_) kvt_sock_close(fd);
    for (const auto& [fd, sender] : senderByOutward_) kvt_sock_close(fd);
    if (datagram_ >= 0) kvt_sock_close(datagram_);
    if (wake_ >= 0) kvt_sock_close(wake_);
    if (poller_ >= 0) kvt_sock_close(poller_);
}

std::string Relay::localText() const { return dotted(localNet_); }

// Binds every configured TCP port and the UDP port on one address, or none of them. On the first
// failure everything opened so far is closed and an error naming the port and address is returned.
// The members are set only after all succeed. Failures arrive as negative errno values, hence
// strerror(-error).
std::string Relay::bindAll(std::uint32_t address) {
    std::map<int, std::uint16_t> listeners;
    int datagram = -1;
    auto failed = [&](const std::string& what, int error) {
        for (const auto& [fd, port] : listeners) kvt_sock_close(fd);
        if (datagram >= 0) kvt_sock_close(datagram);
        return what + " on " + dotted(address) + ": " + std::strerror(-error);
    };
    for (const std::uint16_t port : options_.tcpPorts) {
        const int fd = kvt_sock_open(KVT_SOCK_STREAM);
        if (fd < 0) return failed("socket", fd);
        listeners.emplace(fd, port);
        kvt_sock_set_reuse(fd, 1);
        int result = kvt_sock_bind(fd, address, port);
        if (result == 0) result = kvt_sock_listen(fd, kBacklog);
        if (result == 0) result = kvt_sock_set_nonblocking(fd, 1);
        if (result != 0) return failed("TCP port " + std::to_string(port), result);
    }
    datagram = kvt_sock_open(KVT_SOCK_DGRAM);
    if (datagram < 0) return failed("socket", datagram);
    kvt_sock_set_reuse(datagram, 1);
    int result = kvt_sock_bind(datagram, address, options_.datagramPort());
    if (result == 0) result = kvt_sock_set_nonblocking(datagram, 1);
    if (result != 0) return failed("UDP port " + std::to_string(options_.datagramPort()), result);
    listeners_ = std::move(listeners);
    datagram_ = datagram;
    localNet_ = address;
    return {};
}

// Returns empty text on success, else a message. Handles opened before a failure stay in the
// members and are closed by the destructor.
std::string Relay::open(const RelayOptions& options) {
    options_ = options;
    route_.deviceHost = options.remote;
    route_.deviceNet = resolve(options.remote);
    if (route_.deviceNet == 0) return "cannot resolve the device " + options.remote;
    if (!options.proxy.empty()) {
        route_.proxyNet = resolve(options.proxy);
        if (route_.proxyNet == 0) return "cannot resolve the proxy " + options.proxy;
        route_.proxyPort = options.proxyPort;
        if (!options.proxyUser.empty() || !options.proxyPassword.empty()) {
            // "user:password" in base64 after "Basic", the HTTP basic scheme; connectAlongRoute
            // sends it with every CONNECT.
            const std::string credentials = options.proxyUser + ":" + options.proxyPassword;
            route_.proxyAuthorization =
                "Basic " + KvtXmlRpc::base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(credentials.data()),
                                                             credentials.size()));
        }
    }
    poller_ = kvt_poller_open();
    wake_ = kvt_wake_open();
    if (poller_ < 0 || wake_ < 0) return "cannot make the event loop";
    std::string error;
    if (!options.local.empty() && options.local != "0.0.0.0") {
        const std::uint32_t local = resolve(options.local);
        if (local == 0) return "cannot resolve the local address " + options.local;
        error = bindAll(local);
    } else {
        // The first loopback address where every port is free.
        error = "no free loopback address";
        for (int c = 1; c < 255 && !error.empty(); ++c)
            for (int d = 1; d < 255 && !error.empty(); ++d)
                error = bindAll(net(127, 0, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)));
    }
    if (!error.empty()) return error;
    // Listeners are keyed by their own descriptor, so their event leads back to the socket and,
    // through listeners_, its port.
    kvt_poller_watch(poller_, wake_, KVT_POLL_IN, key(Kind::Wake, 0));
    for (const auto& [fd, port] : listeners_) kvt_poller_watch(poller_, fd, KVT_POLL_IN, key(Kind::Listener, fd));
    kvt_poller_watch(poller_, datagram_, KVT_POLL_IN, key(Kind::Datagram, 0));
    return {};
}

void Relay::stop() {
    if (wake_ >= 0) kvt_wake_signal(wake_);
}

// Each event key splits into a kind in the top 8 bits and an id in the low 56 bits. The id is a
// descriptor for listeners and outward sockets and a pair id for streams.
void Relay::run() {
    std::array<kvt_poll_event, kEventBatch> events{};
    for (;;) {
        const int count = kvt_poller_wait(poller_, events.data(), events.size(), KVT_INFINITE);
        // On -EINTR the batch loop runs zero times and waiting resumes. Any other failure ends
        // run, as the wake event does.
        if (count < 0 && count != -EINTR) return;
        for (int i = 0; i < count; ++i) {
            const auto kind = static_cast<Kind>(events[static_cast<std::size_t>(i)].key >> 56);
            const std::uint64_t id = events[static_cast<std::size_t>(i)].key & ((std::uint64_t{1} << 56) - 1);
            switch (kind) {
                case Kind::Wake:
                    return;
                case Kind::Listener:
                    // Listener, datagram and outward sockets are watched again after each handled
                    // event; streams are watched again through arm inside pump.
                    accept(static_cast<int>(id), listeners_.at(static_cast<int>(id)));
                    kvt_poller_watch(poller_, static_cast<int>(id), KVT_POLL_IN, key(Kind::Listener, id));
                    break;
                case Kind::Datagram:
                    relayDatagramIn();
                    kvt_poller_watch(poller_, datagram_, KVT_POLL_IN, key(Kind::Datagram, 0));
                    break;
                case Kind::Outward:
                    relayDatagramBack(static_cast<int>(id));
                    kvt_poller_watch(poller_, static_cast<int>(id), KVT_POLL_IN, key(Kind::Outward, id));
                    break;
                case Kind::Stream: {
                    const auto found = pairs_.find(id);
                    if (found != pairs_.end()) pump(*found->second);
                    break;
                }
            }
        }
        // Pairs that finished in this round go now: a later event of the
        // same batch may still name them (ids are never reused).
        for (auto it = pairs_.begin(); it != pairs_.end();) {
            const Pair& pair = *it->second;
            // pump sets both descriptors to -1 when it ends a pair, so side 0 at -1 marks a
            // finished pair.
            const bool done = pair.sides[0].fd < 0;
            it = done ? pairs_.erase(it) : std::next(it);
        }
    }
}

// Accepts until the listener has no clients waiting. Each client gets its own device connection on
// the same port number, and a client whose device connection fails is closed at once.
// connectAlongRoute waits for its connect, so the whole loop waits with it.
void Relay::accept(int listener, std::uint16_t port) {
    for (;;) {
        const int client = kvt_sock_accept(listener, nullptr, nullptr);
        if (client < 0) return;  // -EAGAIN: all taken
        const int device = connectAlongRoute(route_, port);
        if (device < 0) {
            kvt_sock_close(client);
            continue;
        }
        kvt_sock_set_nonblocking(client, 1);
        // The device socket becomes non-blocking only after connectAlongRoute returns, so its
        // connect and any proxy exchange ran on a blocking socket.
        kvt_sock_set_nonblocking(device, 1);
        kvt_sock_set_nodelay(client, 1);
        auto pair = std::make_unique<Pair>();
        pair->id = nextPair_++;
        pair->sides[0].fd = client;
        pair->sides[1].fd = device;
        // pairs_ owns the pair through a unique_ptr, so the reference stays valid while the map
        // grows.
        Pair& kept = *pairs_.emplace(pair->id, std::move(pair)).first->second;
        arm(kept);
    }
}

// Reads both directions first, then writes both, then passes on half-closes. A hard error on
// either socket closes the whole pair.
void Relay::pump(Pair& pair) {
    std::array<char, 65536> buffer{};
    bool broken = false;
    for (int from = 0; from < 2 && !broken; ++from) {
        Stream& source = pair.sides[static_cast<std::size_t>(from)];
        Stream& target = pair.sides[static_cast<std::size_t>(1 - from)];
        // Read while the target's buffer has room.
        while (!source.readEnded && target.pending.size() < kStreamBuffer) {
            // Reads at most the free room: with 200 KiB already waiting for the device, at most 56
            // KiB more is read from the client this round.
            const std::size_t room = std::min(buffer.size(), kStreamBuffer - target.pending.size());
            const long got = kvt_sock_recv(source.fd, buffer.data(), room);
            if (got == -EAGAIN || got == -EWOULDBLOCK) break;
            if (got < 0) {
                broken = true;
                break;
            }
            // A zero-length read is the peer's orderly end, and this side is not read again.
            if (got == 0) {
                source.readEnded = true;
                break;
            }
            target.pending.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }
    for (int to = 0; to < 2 && !broken; ++to) {
        Stream& target = pair.sides[static_cast<std::size_t>(to)];
        const Stream& source = pair.sides[static_cast<std::size_t>(1 - to)];
        while (!target.pending.empty()) {
            const long put = kvt_sock_send(target.fd, target.pending.data(), target.pending.size());
            if (put == -EAGAIN || put == -EWOULDBLOCK) break;
            if (put < 0) {
                broken = true;
                break;
            }
            target.pending.erase(0, static_cast<std::size_t>(put));
        }
        // The other side's end reaches this one once everything before it has.
        if (!broken && source.readEnded && target.pending.empty() && !target.writeShut) {
            kvt_sock_shutdown(target.fd, 1);
            target.writeShut = true;
        }
    }
    // The pair ends only once both directions are shut, so a half-closed connection keeps relaying
    // the other way.
    const bool finished = pair.sides[0].writeShut && pair.sides[1].writeShut;
    if (broken || finished) {
        for (Stream& side : pair.sides) {
            // Each descriptor leaves the poller, is closed and set to -1, which the loop in run
            // reads as finished.
            kvt_poller_forget(poller_, side.fd);
            kvt_sock_close(side.fd);
            side.fd = -1;
        }
        return;
    }
    arm(pair);
}

// A side is watched for reading only while it has not ended and the opposite buffer has room. It
// is watched for writing only while bytes wait for it. A side with neither is registered with no
// events.
void Relay::arm(Pair& pair) {
    for (std::size_t side = 0; side < 2; ++side) {
        const Stream& stream = pair.sides[side];
        const Stream& other = pair.sides[1 - side];
        std::uint32_t events = 0;
        if (!stream.readEnded && other.pending.size() < kStreamBuffer) events |= KVT_POLL_IN;
        if (!stream.pending.empty()) events |= KVT_POLL_OUT;
        // The pair's id in the key: either side's event pumps the whole pair.
        kvt_poller_watch(poller_, stream.fd, events, key(Kind::Stream, pair.id));
    }
}

// Drains the shared datagram socket. A new sender gets its own outward socket, which is recorded
// in both maps and watched for replies. Later datagrams from that sender reuse the socket, so the
// device sees one distinct source per local sender. Send results are not checked, so a datagram
// that cannot be sent is dropped.
void Relay::relayDatagramIn() {
    std::array<std::uint8_t, kMaxDatagram> datagram{};
    for (;;) {
        std::uint32_t fromNet = 0;
        std::uint16_t fromPort = 0;
        const long got = kvt_sock_recvfrom(datagram_, datagram.data(), datagram.size(), &fromNet, &fromPort);
        if (got < 0) return;
        const std::uint64_t sender = senderKey(fromNet, fromPort);
        auto found = outwardBySender_.find(sender);
        if (found == outwardBySender_.end()) {
            // Beyond kMaxSenders, datagrams from new senders are dropped, while known senders keep
            // being served.
            if (outwardBySender_.size() >= kMaxSenders) continue;  // a flood of senders is not served
            const int outward = kvt_sock_open(KVT_SOCK_DGRAM);
            if (outward < 0) continue;
            kvt_sock_set_nonblocking(outward, 1);
            found = outwardBySender_.emplace(sender, outward).first;
            senderByOutward_.emplace(outward, Sender{fromNet, fromPort});
            kvt_poller_watch(poller_, outward, KVT_POLL_IN, key(Kind::Outward, static_cast<std::uint64_t>(outward)));
        }
        // Sent to the device's datagram port, which has the same number as the port the relay
        // listens on locally.
        kvt_sock_sendto(found->second, datagram.data(), static_cast<std::size_t>(got), route_.deviceNet,
                        options_.datagramPort());
    }
}

// Drains one outward socket and forwards each datagram from the device's address to the sender
// that owns the socket. The forwarding goes through the shared datagram socket, so replies come
// from the relay's local address and port. An unknown descriptor is ignored.
void Relay::relayDatagramBack(int outward) {
    const auto sender = senderByOutward_.find(outward);
    if (sender == senderByOutward_.end()) return;
    std::array<std::uint8_t, kMaxDatagram> datagram{};
    for (;;) {
        std::uint32_t fromNet = 0;
        std::uint16_t fromPort = 0;
        const long got = kvt_sock_recvfrom(outward, datagram.data(), datagram.size(), &fromNet, &fromPort);
        if (got < 0) return;
        if (fromNet != route_.deviceNet) continue;  // only the device's answers go back
        kvt_sock_sendto(datagram_, datagram.data(), static_cast<std::size_t>(got), sender->second.net,
                        sender->second.port);
    }
}

}  // namespace kvt::remote
