/*
 * Provides the client side of the simulator's integration tests. TcpClient and UdpClient wrap the
 * kvt_sock_* calls; every wait is bounded by a deadline that ms_left turns into the remaining
 * milliseconds for kvt_wait_readable. echo_dispatcher registers one command handler and one
 * datagram handler, and echo_request builds the matching command frame. start_on_free_port joins
 * both to the default fleet so that each test gets a running simulator with a silent log.
 */
#include "test_client.h"

#include <chrono>
#include <cstring>

#include "kvt/devsim/ipv4.h"
#include "kvt/posix_net.h"
#include "kvt/test/simulator_on_free_port.h"
#include "request_frame.h"

namespace kvt::devsim::test {
namespace {

using Clock = std::chrono::steady_clock;

// Converts a deadline into the milliseconds still left, clamped at 0. A deadline already in the
// past therefore gives 0, so the following wait only polls once instead of wrapping to a huge
// unsigned timeout.
uint32_t ms_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

}  // namespace

uint32_t address_of(const std::string& dotted) {
    // value() throws std::bad_optional_access when the text does not parse, so a mistyped address
    // fails the test loudly.
    return parse_ipv4(dotted).value();
}

Dispatcher echo_dispatcher() {
    Dispatcher dispatcher;
    dispatcher.on_command(kEchoCommand, [](Device&, Request& request) {
        // Reads exactly the length the frame announced. A short or failed read closes the
        // connection instead of answering with partial data.
        std::vector<uint8_t> data(request.data_length());
        if (!request.read_data(data)) return Next::close;
        request.answer().write(data);
        return Next::serve;
    });
    dispatcher.on_datagram(kEchoDatagram, [](Device& device, const Datagram&, DatagramOut& out) {
        // The answer type goes low byte first: kEchoAnswer 0x7E80 becomes 0x80, 0x7E at bytes 2
        // and 3. The device name follows from byte 4, which is where the tests slice it out.
        std::vector<uint8_t> answer = {0x23, 0x14, kEchoAnswer & 0xFF, kEchoAnswer >> 8};
        answer.insert(answer.end(), device.name().begin(), device.name().end());
        out.reply(answer);
    });
    return dispatcher;
}

Fleet default_fleet() {
    FleetError error;
    auto fleet = load_fleet(KVT_DEFAULT_FLEET, error);
    // A fleet file that fails to load gives an empty Fleet. The tests then fail on device counts
    // or lookups rather than here, and the FleetError text is dropped.
    return fleet ? *fleet : Fleet{};
}

std::unique_ptr<Simulator> start_on_free_port(const Fleet& fleet, std::string& error,
                                              std::filesystem::path root) {
    return kvt::test::startOnFreePort(fleet, error, echo_dispatcher(),
                                      {.root = std::move(root), .log = [](std::string_view) {}});
}

std::vector<uint8_t> echo_request(const std::vector<uint8_t>& data) {
    // Builds an echo frame whose announced data length is data.size(), with the data itself
    // appended.
    return fakes::frame(kEchoCommand, {}, static_cast<uint32_t>(data.size()), data);
}

std::unique_ptr<TcpClient> TcpClient::connect(uint32_t address_net, uint16_t port) {
    const int fd = kvt_sock_open(KVT_SOCK_STREAM);
    if (fd < 0) return nullptr;
    if (kvt_sock_connect(fd, address_net, port) != 0) {
        kvt_sock_close(fd);
        return nullptr;
    }
    // Uses plain new because the constructor is private, and std::make_unique could not reach it.
    return std::unique_ptr<TcpClient>(new TcpClient(fd));
}

TcpClient::~TcpClient() {
    kvt_sock_close(fd_);
}

bool TcpClient::send(const std::vector<uint8_t>& bytes) {
    // A short send counts as failure, since only a full write of all bytes returns true.
    return kvt_sock_send(fd_, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

// Keeps reading until count bytes have arrived, the deadline passes, or the peer closes. Each recv
// asks only for what is still missing. For example, with count 8 and a first read of 3, the next
// read asks for 5, so no bytes of a following answer are consumed.
std::vector<uint8_t> TcpClient::receive(size_t count, uint32_t timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<uint8_t> got;
    while (got.size() < count) {
        // A nonzero result means a timeout or an error; either way the loop stops with what it
        // has.
        if (kvt_wait_readable(&fd_, 1, ms_left(deadline)) != 0) break;
        std::vector<uint8_t> piece(count - got.size());
        const long n = kvt_sock_recv(fd_, piece.data(), piece.size());
        // A result of 0 (orderly close) or negative (error or reset) ends the read and returns the
        // bytes gathered so far.
        if (n <= 0) break;
        got.insert(got.end(), piece.begin(), piece.begin() + n);
    }
    return got;
}

// Any data still arriving is read one byte at a time and discarded. Only end of stream or an error
// counts as closed; a timeout returns false.
bool TcpClient::closed_within(uint32_t timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (kvt_wait_readable(&fd_, 1, ms_left(deadline)) != 0) return false;
        uint8_t byte = 0;
        const long n = kvt_sock_recv(fd_, &byte, 1);
        if (n <= 0) return true;  // end of stream or reset
    }
}

// Binding to port 0 lets the system pick a free port. The broadcast option is what permits sending
// to 255.255.255.255. On any failure fd_ is set back to -1, which ok() reports.
UdpClient::UdpClient() {
    fd_ = kvt_sock_open(KVT_SOCK_DGRAM);
    if (fd_ < 0) return;
    if (kvt_sock_bind(fd_, address_of("127.0.0.1"), 0) != 0 || kvt_sock_set_broadcast(fd_, 1) != 0) {
        kvt_sock_close(fd_);
        fd_ = -1;
    }
}

UdpClient::~UdpClient() {
    if (fd_ >= 0) kvt_sock_close(fd_);
}

bool UdpClient::send_to(uint32_t address_net, uint16_t port, const std::vector<uint8_t>& bytes) {
    return kvt_sock_sendto(fd_, bytes.data(), bytes.size(), address_net, port) ==
           static_cast<long>(bytes.size());
}

std::optional<UdpClient::Received> UdpClient::receive(uint32_t timeout_ms) {
    if (kvt_wait_readable(&fd_, 1, timeout_ms) != 0) return std::nullopt;
    // 65536 bytes is enough for the largest possible UDP datagram, so no answer is truncated.
    std::vector<uint8_t> buffer(65536);
    uint32_t from = 0;
    uint16_t from_port = 0;
    const long n = kvt_sock_recvfrom(fd_, buffer.data(), buffer.size(), &from, &from_port);
    // The sender's port is read but not returned; only the sender's address reaches Received.
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<size_t>(n));
    return Received{buffer, from};
}

}  // namespace kvt::devsim::test
