// The datagram side of all devices: one thread receives on every device's UDP
// socket and on the broadcast listener, hands each datagram to the dispatch
// table, and sends the answers from the device's own socket (at once, or
// later when the device's datagram delay says so).
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kvt/devsim/dispatch.h"
#include "log_sink.h"
#include "stop_signal.h"

namespace kvt::devsim {

class UdpService {
  public:
    UdpService(const Dispatcher& dispatcher, const StopSignal& stop, LogSink log);
    ~UdpService();
    UdpService(const UdpService&) = delete;
    UdpService& operator=(const UdpService&) = delete;

    bool bind_device(Device& device, uint16_t port, std::string& error);
    // Datagrams sent to a broadcast address reach no device's own socket; this
    // socket (every address, the devices' port) takes them for all devices.
    bool bind_broadcast(uint16_t port, std::string& error);
    void start();
    // After the stop signal: joins the thread and closes the sockets; late answers are dropped.
    void join();

  private:
    using Clock = std::chrono::steady_clock;
    struct Endpoint {
        Device* device;  // nullptr for the broadcast listener
        int fd;
    };
    struct LateAnswer {
        Clock::time_point due;
        int fd;
        uint32_t to_net;
        uint16_t port;
        std::vector<uint8_t> bytes;
    };
    class Out;

    void loop();
    void drain(const Endpoint& endpoint, std::vector<uint8_t>& buffer);
    void deliver(Device& device, std::span<const uint8_t> bytes, uint32_t from_net, uint16_t from_port,
                 bool broadcast);
    int device_fd(const Device& device) const;
    bool from_own_device(uint32_t address_net) const;
    void send(int fd, uint32_t to_net, uint16_t port, std::span<const uint8_t> bytes);
    void send_due_answers();
    uint32_t wait_limit_ms() const;

    const Dispatcher& dispatcher_;
    const StopSignal& stop_;
    LogSink log_;
    std::vector<Endpoint> endpoints_;
    std::vector<LateAnswer> late_;  // only touched by the service thread
    std::thread thread_;
};

}  // namespace kvt::devsim
