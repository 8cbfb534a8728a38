/*
 * Sends the request up to attempts.count times. After each send, it receives datagrams until the
 * accept callback takes one or the attempt's time-out has passed since that send. A count of 0
 * sends nothing and returns a time-out.
 */
#include "net/datagram_exchange.h"

#include <kltcp20_status.h>

#include <vector>

namespace kltcp {
namespace {

// Large enough for any datagram, so that a longer one is seen whole and judged by its length.
constexpr std::uint16_t ReceiveBufferSize = 0xFFFF;

}  // namespace

std::int32_t exchangeDatagrams(NetManager& net, Clock& clock, RegistrationHandle registration,
                               const Attempts& attempts, const DatagramSend& send,
                               const DatagramAccept& accept) {
    std::vector<std::uint8_t> buffer(ReceiveBufferSize);
    for (std::uint32_t attempt = 0; attempt < attempts.count; ++attempt) {
        if (const std::int32_t sent = send(); sent != KLTCP_OK) return sent;
        const std::uint32_t attemptStart = clock.tickCount();
        std::uint32_t elapsed = 0;
        do {
            std::uint16_t received = 0;
            ws_sockaddr_in sender{};
            // Each receive waits only for the attempt's remaining time: with a 500 ms time-out and
            // 180 ms spent on unwanted datagrams, it waits 320 ms.
            const std::int32_t code = net.receive(registration, buffer.data(), ReceiveBufferSize, &received,
                                                  &sender, attempts.timeoutMs - elapsed);
            // A receive time-out ends this attempt only; any other error ends the whole exchange.
            if (code == KLTCP_ERR_TIMEOUT) break;
            if (code != KLTCP_OK) return code;
            if (accept({buffer.data(), received}, sender)) return KLTCP_OK;
            elapsed = clock.elapsedSince(attemptStart);
        } while (elapsed < attempts.timeoutMs);
    }
    return KLTCP_ERR_TIMEOUT;
}

}  // namespace kltcp
