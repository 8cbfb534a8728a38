/*
 * Simulates the datagram network on the fake clock. Every broadcast or send is stamped, recorded
 * in sent and then passed to the onSend hook. deliver queues answers that become due after a
 * delay. receive hands out the earliest due datagram, moving the clock forward to it, or by the
 * whole timeout when nothing is due in time. The failure fields make the matching call fail before
 * anything is recorded.
 */
#include "fake_net.h"

#include <kltcp20_status.h>

#include <algorithm>
#include <cstring>

namespace kltcp::testing {

// The octets are copied into memory in written order, so the value is in network byte order on any
// host, as s_addr holds it.
std::uint32_t ipNet(unsigned a, unsigned b, unsigned c, unsigned d) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                   static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
    std::uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

void FakeNet::deliver(std::vector<std::uint8_t> bytes, std::uint32_t fromNet, std::uint32_t delayMs) {
    inbox_.push_back({std::move(bytes), fromNet, DevicePort, clock_.tickCount() + delayMs});
}

std::int32_t FakeNet::record(SentDatagram datagram) {
    datagram.at = clock_.tickCount();
    sent.push_back(datagram);
    // The hook runs after the datagram is recorded, so devices can queue answers before the
    // caller's next receive.
    if (onSend) onSend(sent.back());
    return 0;
}

std::int32_t FakeNet::broadcast(RegistrationHandle handle, const void* data, std::uint32_t length,
                                bool mainSocketAllowed) {
    if (handle != Registration) return KLTCP_ERR_NOREG;
    if (broadcastResult != 0) return broadcastResult;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return record({true, mainSocketAllowed, 0xFFFFFFFFu, DevicePort, {bytes, bytes + length}, 0});
}

std::int32_t FakeNet::sendTo(RegistrationHandle handle, const ws_sockaddr_in& destination, const void* data,
                             std::uint32_t length) {
    if (handle != Registration) return KLTCP_ERR_NOREG;
    if (sendToResult != 0) return sendToResult;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The two bytes of sin_port are swapped to undo network byte order.
    const auto port = static_cast<std::uint16_t>((destination.sin_port >> 8) | (destination.sin_port << 8));
    return record({false, true, destination.sin_addr.s_addr, port, {bytes, bytes + length}, 0});
}

std::int32_t FakeNet::receive(RegistrationHandle handle, void* buffer, std::uint16_t length,
                              std::uint16_t* received, ws_sockaddr_in* sender, std::uint32_t timeoutMs) {
    ++receives;
    if (handle != Registration) return KLTCP_ERR_NOREG;
    *received = 0;
    if (receiveError != 0) return receiveError;
    // Milliseconds until a datagram is due; 0 for one already due.
    const auto waitFor = [now = clock_.tickCount()](const Incoming& datagram) {
        return static_cast<std::uint32_t>(
            std::max<std::int32_t>(0, static_cast<std::int32_t>(datagram.dueAt - now)));
    };
    // min_element keeps the first of equal waits, so datagrams due together come out in queue
    // order.
    const auto next =
        std::min_element(inbox_.begin(), inbox_.end(),
                         [&](const Incoming& a, const Incoming& b) { return waitFor(a) < waitFor(b); });
    // A datagram due exactly at the timeout is still delivered. One due later stays queued.
    // Example: a datagram due in 7 ms with a 5 ms timeout gives KLTCP_ERR_TIMEOUT, and the clock
    // moves 5 ms.
    if (next == inbox_.end() || waitFor(*next) > timeoutMs) {
        clock_.advance(timeoutMs);
        return KLTCP_ERR_TIMEOUT;
    }
    clock_.advance(waitFor(*next));
    const Incoming datagram = *next;
    inbox_.erase(next);
    *received = static_cast<std::uint16_t>(std::min<std::size_t>(datagram.bytes.size(), length));
    std::copy_n(datagram.bytes.begin(), *received, static_cast<std::uint8_t*>(buffer));
    if (sender != nullptr) {
        *sender = {};
        sender->sin_family = WS_AF_INET;
        sender->sin_port = static_cast<u_short>((datagram.fromPort >> 8) | (datagram.fromPort << 8));
        sender->sin_addr.s_addr = datagram.fromNet;
    }
    return 0;
}

}  // namespace kltcp::testing
