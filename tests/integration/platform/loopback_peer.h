// The far end of the tests' connections and datagrams, on plain POSIX sockets
// of libkvtplatform, so that the socket library is checked against something
// other than itself. Every wait is bounded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace peer {

constexpr uint32_t kWaitMs = 5000;

// 127.0.0.1 in network order.
uint32_t loopback();

class Listener {
  public:
    Listener();  // bound to 127.0.0.1 on a free port, listening
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    uint16_t port() const { return port_; }
    // The next connection (a descriptor the caller closes), -1 after kWaitMs.
    int accept();

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t closed_port();

// Reads exactly `length` bytes; fewer when the connection ends or kWaitMs pass.
std::string read_exactly(int fd, size_t length);
bool send_all(int fd, std::string_view data);
void close(int fd);

// Sends one datagram from a fresh socket to 127.0.0.1:`port`; returns the
// sender's port.
uint16_t send_datagram(uint16_t port, std::string_view data);

}  // namespace peer
