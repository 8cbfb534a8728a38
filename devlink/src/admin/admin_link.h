// What every administration request needs: the network and clock, the
// registration it goes through, and the name of the device it addresses.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "admin/admin_wire.h"
#include "base/attempts.h"
#include "base/clock.h"
#include "net/datagram_exchange.h"
#include "net/net_manager.h"

namespace kltcp::admin {

struct AdminLink {
    NetManager& net;
    Clock& clock;
    RegistrationHandle registration = 0;
    std::string device;  // at most 16 characters go out

    PcAddressTest pcAddressTest() const {
        return [&net = net](std::uint32_t addressNet) { return net.isPcAddress(addressNet); };
    }
};

// The attempts of the administration requests.
inline constexpr Attempts ShortAdminAttempts{3, 1500};
inline constexpr Attempts EntryWriteAttempts{3, 3500};
inline constexpr Attempts ParameterAttempts{5, 1500};

// True when the datagram was the wanted answer (and has been taken).
using AcceptAnswer = std::function<bool(std::span<const std::uint8_t> datagram)>;

// Broadcasts `request` (main socket allowed) up to `attempts.count` times;
// after each, takes datagrams until one is accepted or the attempt's time is
// over. 0 once an answer was accepted; KLTCP_ERR_TIMEOUT after the last
// attempt; any other failure of a send or receive at once.
std::int32_t broadcastExchange(const AdminLink& link, std::span<const std::uint8_t> request,
                               const Attempts& attempts, const AcceptAnswer& accept);

struct ReceivedAnswer {
    std::int32_t result = 0;
    Bytes body;
};

// broadcastExchange for an answer of `layout` carrying `sequence` (where the
// layout has one): 0 with the answer in `answer`, or the exchange's failure.
std::int32_t requestAnswer(const AdminLink& link, std::span<const std::uint8_t> request,
                           const AnswerLayout& layout, std::uint16_t sequence, const Attempts& attempts,
                           ReceivedAnswer& answer);

}  // namespace kltcp::admin
