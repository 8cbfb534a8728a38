#include "discovery/status_query.h"

#include <kltcp20_status.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "discovery/device_name.h"

namespace kltcp {
namespace {

// Large enough for any datagram, so that a longer one is seen whole and skipped.
constexpr std::uint16_t ReceiveBufferSize = 0xFFFF;

// A port in network order, whatever the byte order of this machine.
u_short networkPort(std::uint16_t port) {
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(port >> 8),
                                               static_cast<std::uint8_t>(port)};
    u_short value = 0;
    std::memcpy(&value, bytes.data(), bytes.size());
    return value;
}

using Send = std::function<std::int32_t()>;
// True when the datagram from `sender` is the wanted answer (and has been taken).
using Accept = std::function<bool(std::span<const std::uint8_t> datagram, const ws_sockaddr_in& sender)>;

std::int32_t exchange(NetManager& net, Clock& clock, RegistrationHandle registration,
                      const Attempts& attempts, const Send& send, const Accept& accept) {
    std::vector<std::uint8_t> buffer(ReceiveBufferSize);
    for (std::uint32_t attempt = 0; attempt < attempts.count; ++attempt) {
        if (const std::int32_t sent = send(); sent != KLTCP_OK) return sent;
        const std::uint32_t attemptStart = clock.tickCount();
        std::uint32_t elapsed = 0;
        do {
            std::uint16_t received = 0;
            ws_sockaddr_in sender{};
            const std::int32_t code = net.receive(registration, buffer.data(), ReceiveBufferSize, &received,
                                                  &sender, attempts.timeoutMs - elapsed);
            if (code == KLTCP_ERR_TIMEOUT) break;
            if (code != KLTCP_OK) return code;
            if (accept({buffer.data(), received}, sender)) return KLTCP_OK;
            elapsed = clock.elapsedSince(attemptStart);
        } while (elapsed < attempts.timeoutMs);
    }
    return KLTCP_ERR_TIMEOUT;
}

}  // namespace

std::int32_t queryStatus(NetManager& net, Clock& clock, const StatusQuery& query,
                         std::span<std::uint8_t, StatusRecordSize> record) {
    ws_sockaddr_in destination{};
    destination.sin_family = WS_AF_INET;
    destination.sin_port = networkPort(net.portOf(query.registration));
    destination.sin_addr.s_addr = query.addressNet;
    const auto request = statusRequest();

    const Send send = [&] {
        return net.sendTo(query.registration, destination, request.data(), request.size());
    };
    const Accept accept = [&](std::span<const std::uint8_t> datagram, const ws_sockaddr_in& sender) {
        const auto answer = statusRecordOf(datagram);
        if (!answer) return false;
        const bool fromQueried = sender.sin_addr.s_addr == query.addressNet;
        const bool named = query.match == AnswerMatch::ByNameOrAddress &&
                           equalIgnoringCase(cutAtBlank(fieldText(*answer, MaxDeviceNameLength)), query.name);
        if (!fromQueried && !named) return false;
        std::copy(answer->begin(), answer->end(), record.begin());
        return true;
    };
    return exchange(net, clock, query.registration, query.attempts, send, accept);
}

std::int32_t adminStatusByName(NetManager& net, Clock& clock, RegistrationHandle registration,
                               std::string_view name, const Attempts& attempts,
                               std::span<std::uint8_t, AdminRecordSize> record) {
    const auto request = adminStatusRequest(name);
    const Send send = [&] { return net.broadcast(registration, request.data(), request.size(), true); };
    const Accept accept = [&](std::span<const std::uint8_t> datagram, const ws_sockaddr_in& sender) {
        const auto answer = adminRecordOf(datagram);
        if (!answer || !equalIgnoringCase(cutAtBlank(fieldText(*answer, MaxDeviceNameLength)), name))
            return false;
        std::copy(answer->begin(), answer->end(), record.begin());
        std::memcpy(record.data() + AdminAddressAt, &sender.sin_addr.s_addr, sizeof sender.sin_addr.s_addr);
        return true;
    };
    return exchange(net, clock, registration, attempts, send, accept);
}

}  // namespace kltcp
