// The relay's event loop: one poller for every socket (listeners, relayed
// stream pairs, the datagram sockets) and a wake-up descriptor that ends it.
// No thread per stream; a stream pair moves bytes through two bounded
// buffers, so a slow side holds back the fast one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "relay_options.h"

namespace kvt::remote {

// Where TCP connections to the device go: straight to it, or through an HTTP
// CONNECT proxy.
struct Route {
    std::uint32_t deviceNet = 0;
    std::string deviceHost;  // as given, for the CONNECT request
    std::uint32_t proxyNet = 0;
    std::uint16_t proxyPort = 0;  // 0: no proxy
    std::string proxyAuthorization;  // "Basic ..." or ""
};

class Relay {
  public:
    Relay();
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Resolves the device and the proxy and binds every listener on the
    // local address (or the first free loopback address). "" or the error.
    std::string open(const RelayOptions& options);
    // The local address it listens on (network order) and as dotted text.
    std::uint32_t localNet() const { return localNet_; }
    std::string localText() const;

    // Runs until stop() is called (from a signal handler too).
    void run();
    void stop();

  private:
    struct Stream;
    struct Pair;

    enum class Kind : std::uint8_t { Wake, Listener, Datagram, Outward, Stream };

    std::string bindAll(std::uint32_t address);
    void accept(int listener, std::uint16_t port);
    void pump(Pair& pair);
    void arm(Pair& pair);
    void relayDatagramIn();
    void relayDatagramBack(int outward);
    std::uint64_t key(Kind kind, std::uint64_t id) const { return static_cast<std::uint64_t>(kind) << 56 | id; }

    RelayOptions options_;
    Route route_;
    std::uint32_t localNet_ = 0;
    int poller_ = -1;
    int wake_ = -1;
    std::map<int, std::uint16_t> listeners_;  // descriptor -> port
    int datagram_ = -1;
    // One outward datagram socket per sender, so answers find their way back.
    struct Sender {
        std::uint32_t net;
        std::uint16_t port;
    };
    std::map<std::uint64_t, int> outwardBySender_;
    std::map<int, Sender> senderByOutward_;
    std::map<std::uint64_t, std::unique_ptr<Pair>> pairs_;
    std::uint64_t nextPair_ = 1;
};

// Connects a TCP socket to the device's `port` along the route (through the
// proxy's CONNECT when there is one): the connected descriptor or -errno.
int connectAlongRoute(const Route& route, std::uint16_t port);

}  // namespace kvt::remote
