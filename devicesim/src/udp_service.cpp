/*
 * Runs the UDP side on one thread. loop waits on every endpoint and on the stop descriptor, drains
 * each socket until it would block, and passes each datagram to the dispatcher. Each datagram gets
 * an Out that sends its answers from the receiving device's socket. Datagrams on the broadcast
 * listener go to every device, flagged as broadcast. Answers delayed by the device's faults wait
 * in late_, and the earliest due time bounds the next wait so they go out close to time.
 * bind_device and bind_broadcast must come before start, because loop copies the descriptors once.
 */
#include "udp_service.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kvt/devsim/device.h"
#include "kvt/devsim/ipv4.h"
#include "kvt/posix_net.h"
#include "socket_setup.h"

namespace kvt::devsim {
namespace {
// At least the largest IPv4 UDP payload, so no datagram is cut short.
constexpr size_t kLargestDatagram = 65536;
}

// The answers of one datagram, with the device's datagram faults applied.
class UdpService::Out : public DatagramOut {
  public:
    // Faults are copied once here, so all answers to one datagram see the same drop and delay
    // settings; fd_ is -1 when the device has no UDP endpoint.
    Out(UdpService& service, Device& device, uint32_t sender_net, uint16_t sender_port)
        : service_(service),
          fd_(service.device_fd(device)),
          faults_(device.faults().get()),
          sender_net_(sender_net),
          sender_port_(sender_port) {}

    void reply(std::span<const uint8_t> bytes) override { send_to(sender_net_, sender_port_, bytes); }

    void send_to(uint32_t address_net, uint16_t port, std::span<const uint8_t> bytes) override {
        // Dropping and a missing socket both discard the answer without any log.
        if (faults_.drop_datagrams || fd_ < 0) return;
        if (faults_.datagram_delay_ms == 0) {
            service_.send(fd_, address_net, port, bytes);
            return;
        }
        // The bytes are copied into the queue because the answer is sent after this call returns.
        service_.late_.push_back({Clock::now() + std::chrono::milliseconds(faults_.datagram_delay_ms), fd_,
                                  address_net, port, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }

  private:
    UdpService& service_;
    int fd_;
    FaultKnobs faults_;
    uint32_t sender_net_;
    uint16_t sender_port_;
};

UdpService::UdpService(const Dispatcher& dispatcher, const StopSignal& stop, LogSink log)
    : dispatcher_(dispatcher), stop_(stop), log_(std::move(log)) {}

UdpService::~UdpService() {
    join();
}

bool UdpService::bind_device(Device& device, uint16_t port, std::string& error) {
    const int fd = open_udp_socket(device.address_net(), port, error);
    if (fd < 0) return false;
    endpoints_.push_back({&device, fd});
    return true;
}

bool UdpService::bind_broadcast(uint16_t port, std::string& error) {
    const int fd = open_udp_socket(0, port, error);
    if (fd < 0) return false;
    endpoints_.push_back({nullptr, fd});
    return true;
}

void UdpService::start() {
    thread_ = std::thread([this] { loop(); });
}

void UdpService::loop() {
    std::vector<int> fds;
    for (const Endpoint& endpoint : endpoints_) fds.push_back(endpoint.fd);
    fds.push_back(stop_.fd());
    std::vector<uint8_t> buffer(kLargestDatagram);
    while (!stop_.triggered()) {
        // With late answers pending, the wait ends at the earliest due time; a -ETIMEDOUT result
        // is then no error, and only the due answers are sent.
        const int ready = kvt_wait_readable(fds.data(), fds.size(), wait_limit_ms());
        if (stop_.triggered()) break;
        if (ready < 0 && ready != -ETIMEDOUT) {
            if (log_) log_(std::string("waiting for datagrams failed: ") + std::strerror(-ready));
            break;
        }
        // A handler that throws ends this round, but the thread keeps serving; datagrams not yet
        // read stay queued for the next round.
        try {
            // Every socket, not only the one reported, so that a busy device starves no other.
            if (ready >= 0) {
                for (const Endpoint& endpoint : endpoints_) drain(endpoint, buffer);
            }
            send_due_answers();
        } catch (const std::exception& failure) {
            if (log_) log_(std::string("serving datagrams failed: ") + failure.what());
        }
    }
}

void UdpService::drain(const Endpoint& endpoint, std::vector<uint8_t>& buffer) {
    for (;;) {
        uint32_t from_net = 0;
        uint16_t from_port = 0;
        const long got = kvt_sock_recvfrom(endpoint.fd, buffer.data(), buffer.size(), &from_net, &from_port);
        // A failed earlier send can surface as ECONNREFUSED on a later receive; the loop just
        // reads on.
        if (got == -ECONNREFUSED) continue;  // an earlier answer found nobody; not this socket's fault
        if (got < 0) {
            if (got != -EAGAIN && got != -EWOULDBLOCK && log_) {
                log_(std::string("receiving a datagram failed: ") + std::strerror(static_cast<int>(-got)));
            }
            return;
        }
        const std::span<const uint8_t> bytes(buffer.data(), static_cast<size_t>(got));
        if (endpoint.device) {
            deliver(*endpoint.device, bytes, from_net, from_port, false);
        } else if (!from_own_device(from_net)) {  // the devices' own broadcasts are no requests
            for (const Endpoint& other : endpoints_) {
                if (other.device) deliver(*other.device, bytes, from_net, from_port, true);
            }
        }
    }
}

void UdpService::deliver(Device& device, std::span<const uint8_t> bytes, uint32_t from_net,
                         uint16_t from_port, bool broadcast) {
    Out out(*this, device, from_net, from_port);
    Datagram datagram;
    datagram.bytes = bytes;
    datagram.sender_net = from_net;
    datagram.sender_port = from_port;
    datagram.broadcast = broadcast;
    dispatcher_.handle_datagram(device, datagram, out);
}

bool UdpService::from_own_device(uint32_t address_net) const {
    return std::any_of(endpoints_.begin(), endpoints_.end(), [&](const Endpoint& endpoint) {
        return endpoint.device && endpoint.device->address_net() == address_net;
    });
}

int UdpService::device_fd(const Device& device) const {
    for (const Endpoint& endpoint : endpoints_) {
        if (endpoint.device == &device) return endpoint.fd;
    }
    return -1;
}

void UdpService::send(int fd, uint32_t to_net, uint16_t port, std::span<const uint8_t> bytes) {
    const long sent = kvt_sock_sendto(fd, bytes.data(), bytes.size(), to_net, port);
    if (sent < 0 && log_) {
        log_("answer to " + format_ipv4(to_net) + ":" + std::to_string(port) +
             " failed: " + std::strerror(static_cast<int>(-sent)));
    }
}

void UdpService::send_due_answers() {
    const auto now = Clock::now();
    // stable_partition moves due answers to the end in their queued order, so answers due together
    // go out in the order they were made.
    const auto due = std::stable_partition(late_.begin(), late_.end(),
                                           [&](const LateAnswer& answer) { return answer.due > now; });
    for (auto it = due; it != late_.end(); ++it) send(it->fd, it->to_net, it->port, it->bytes);
    late_.erase(due, late_.end());
}

uint32_t UdpService::wait_limit_ms() const {
    if (late_.empty()) return KVT_INFINITE;
    const auto next = std::min_element(late_.begin(), late_.end(), [](const auto& a, const auto& b) {
                          return a.due < b.due;
                      })->due;
    // Rounded up so the wait never ends before the due time: 2.3 ms left means a 3 ms wait, and an
    // overdue answer gives 0, an immediate poll.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

void UdpService::join() {
    if (thread_.joinable()) thread_.join();
    for (const Endpoint& endpoint : endpoints_) kvt_sock_close(endpoint.fd);
    endpoints_.clear();
    late_.clear();
}

}  // namespace kvt::devsim
