#include "admin/admin_link.h"

#include <kltcp20_status.h>

namespace kltcp::admin {
namespace {

// Large enough for any datagram, so that a longer one is seen whole and judged by its length.
constexpr std::uint16_t ReceiveBufferSize = 0xFFFF;

}  // namespace

std::int32_t broadcastExchange(const AdminLink& link, std::span<const std::uint8_t> request,
                               const Attempts& attempts, const AcceptAnswer& accept) {
    Bytes buffer(ReceiveBufferSize);
    for (std::uint32_t attempt = 0; attempt < attempts.count; ++attempt) {
        const std::int32_t sent = link.net.broadcast(link.registration, request.data(),
                                                     static_cast<std::uint32_t>(request.size()), true);
        if (sent != KLTCP_OK) return sent;
        const std::uint32_t start = link.clock.tickCount();
        std::uint32_t elapsed = 0;
        do {
            std::uint16_t received = 0;
            ws_sockaddr_in sender{};
            const std::int32_t code = link.net.receive(link.registration, buffer.data(), ReceiveBufferSize,
                                                       &received, &sender, attempts.timeoutMs - elapsed);
            if (code == KLTCP_ERR_TIMEOUT) break;
            if (code != KLTCP_OK) return code;
            if (accept({buffer.data(), received})) return KLTCP_OK;
            elapsed = link.clock.elapsedSince(start);
        } while (elapsed < attempts.timeoutMs);
    }
    return KLTCP_ERR_TIMEOUT;
}

std::int32_t requestAnswer(const AdminLink& link, std::span<const std::uint8_t> request,
                           const AnswerLayout& layout, std::uint16_t sequence, const Attempts& attempts,
                           ReceivedAnswer& answer) {
    const PcAddressTest isPcAddress = link.pcAddressTest();
    return broadcastExchange(link, request, attempts, [&](std::span<const std::uint8_t> datagram) {
        const auto parsed = parseAdminAnswer(datagram, layout, sequence, isPcAddress);
        if (!parsed) return false;
        answer.result = parsed->result;
        answer.body.assign(parsed->body.begin(), parsed->body.end());
        return true;
    });
}

}  // namespace kltcp::admin
