// A request datagram and its answer through a registration: the request goes
// out once per attempt, and datagrams are taken until one is the wanted
// answer or the attempt's time is over (other datagrams do not extend it).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "base/attempts.h"
#include "base/clock.h"
#include "net/net_manager.h"

namespace kltcp {

// Sends the request once: 0 or a status code.
using DatagramSend = std::function<std::int32_t()>;
// True when the datagram from `sender` is the wanted answer (and has been taken).
using DatagramAccept =
    std::function<bool(std::span<const std::uint8_t> datagram, const ws_sockaddr_in& sender)>;

// 0 once an answer was accepted; KLTCP_ERR_TIMEOUT after the last attempt;
// any other failure of a send or receive at once.
std::int32_t exchangeDatagrams(NetManager& net, Clock& clock, RegistrationHandle registration,
                               const Attempts& attempts, const DatagramSend& send,
                               const DatagramAccept& accept);

}  // namespace kltcp
