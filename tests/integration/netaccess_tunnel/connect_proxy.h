// A small HTTP CONNECT proxy for the tests: one listening socket on loopback,
// a thread per tunnelled connection (test code only), optional Basic
// authentication. It records the targets it was asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace netvan::test {

class ConnectProxy {
  public:
    // Listens on 127.0.0.1 at a free port; `authorization` ("" for none) is
    // the Proxy-Authorization value it demands.
    explicit ConnectProxy(std::string authorization = {});
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<std::string> targets() const;
    int refused() const { return refused_.load(); }

  private:
    void acceptLoop();
    void serve(int client);

    std::string authorization_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> refused_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::vector<std::thread> threads_;
    std::vector<int> open_;
    std::thread acceptor_;
};

}  // namespace netvan::test
