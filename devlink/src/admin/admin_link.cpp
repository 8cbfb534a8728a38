/*
 * Sends administration requests by broadcast through the registration and collects the first
 * matching answer, adapting a datagram filter to the generic exchange.
 */
#include "admin/admin_link.h"

#include <kltcp20_status.h>

namespace kltcp::admin {

std::int32_t broadcastExchange(const AdminLink& link, std::span<const std::uint8_t> request,
                               const Attempts& attempts, const AcceptAnswer& accept) {
    return exchangeDatagrams(
        link.net, link.clock, link.registration, attempts,
        [&] {
            return link.net.broadcast(link.registration, request.data(),
                                      static_cast<std::uint32_t>(request.size()), true);
        },
        [&](std::span<const std::uint8_t> datagram, const ws_sockaddr_in&) { return accept(datagram); });
}

std::int32_t requestAnswer(const AdminLink& link, std::span<const std::uint8_t> request,
                           const AnswerLayout& layout, std::uint16_t sequence, const Attempts& attempts,
                           ReceivedAnswer& answer) {
    // Built once before the exchange, the test captures link.net by reference and is applied to
    // every candidate answer.
    const PcAddressTest isPcAddress = link.pcAddressTest();
    return broadcastExchange(link, request, attempts, [&](std::span<const std::uint8_t> datagram) {
        const auto parsed = parseAdminAnswer(datagram, layout, sequence, isPcAddress);
        if (!parsed) return false;
        answer.result = parsed->result;
        // The parsed body is a view into the datagram passed to this callback, so it is copied to
        // outlive it.
        answer.body.assign(parsed->body.begin(), parsed->body.end());
        return true;
    });
}

}  // namespace kltcp::admin
