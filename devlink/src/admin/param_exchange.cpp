/*
 * Runs one parameter transaction over datagrams. It refuses an oversized payload, builds the
 * request with the caller's sequence number, and hands it to broadcastExchange. A callback there
 * accepts only an answer that matches the sequence, the device and one of the PC's addresses.
 */
#include "admin/param_exchange.h"

#include <kltcp20_status.h>

#include <string>

namespace kltcp::admin {

std::int32_t DatagramParamTransport::transact(const ParamRequest& request, Bytes& answerPayload) {
    if (request.payload.size() > MaxParamPayload) return KLTCP_ERR_ARG;
    const AdminLink link{net_, clock_, request.registration, std::string(request.device)};
    const PcAddressTest isPcAddress = link.pcAddressTest();
    const Bytes datagram = paramRequest(request.sequence, request.device, request.payload);
    std::int32_t result = 0;
    const std::int32_t code =
        broadcastExchange(link, datagram, ParameterAttempts, [&](std::span<const std::uint8_t> received) {
            const auto answer = parseParamAnswer(received, request.sequence, request.device, isPcAddress);
            if (!answer) return false;
            result = answer->result;
            // The answer payload is a span into the received datagram, so it is copied out before
            // the callback returns.
            answerPayload.assign(answer->payload.begin(), answer->payload.end());
            return true;
        });
    // A failure of the exchange wins over the device's result.
    return code != KLTCP_OK ? code : result;
}

}  // namespace kltcp::admin
