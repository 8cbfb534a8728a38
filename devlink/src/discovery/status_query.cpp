/*
 * Builds the two status exchanges on `exchangeDatagrams`. Each exchange supplies a send lambda and
 * an accept lambda; the accept lambda filters incoming datagrams and copies the wanted answer into
 * the caller's record. `queryStatus` sends to one address on the registration's port.
 * `adminStatusByName` broadcasts a request carrying the name and writes the sender's address into
 * the record. `recordCarriesName` and `checkNameAt` apply the same name rule as the accept lambda.
 */
#include "discovery/status_query.h"

#include <kltcp20_status.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "base/device_name.h"

namespace kltcp {
namespace {

// A port in network order, whatever the byte order of this machine.
u_short networkPort(std::uint16_t port) {
    // High byte first: port 0x1234 becomes bytes 0x12, 0x34, which is network order on any host.
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(port >> 8),
                                               static_cast<std::uint8_t>(port)};
    u_short value = 0;
    std::memcpy(&value, bytes.data(), bytes.size());
    return value;
}

}  // namespace

std::int32_t queryStatus(NetManager& net, Clock& clock, const StatusQuery& query,
                         std::span<std::uint8_t, StatusRecordSize> record) {
    ws_sockaddr_in destination{};
    destination.sin_family = WS_AF_INET;
    destination.sin_port = networkPort(net.portOf(query.registration));
    destination.sin_addr.s_addr = query.addressNet;
    const auto request = statusRequest();

    const DatagramSend send = [&] {
        return net.sendTo(query.registration, destination, request.data(), request.size());
    };
    const DatagramAccept accept = [&](std::span<const std::uint8_t> datagram, const ws_sockaddr_in& sender) {
        const auto answer = statusRecordOf(datagram);
        if (!answer) return false;
        // An answer from the queried address is taken under either match. Under `ByNameOrAddress`,
        // an answer from elsewhere is taken too if it names the device.
        const bool fromQueried = sender.sin_addr.s_addr == query.addressNet;
        const bool named = query.match == AnswerMatch::ByNameOrAddress && recordCarriesName(*answer, query.name);
        if (!fromQueried && !named) return false;
        // `record` is written only here, when a datagram is accepted.
        std::copy(answer->begin(), answer->end(), record.begin());
        return true;
    };
    return exchangeDatagrams(net, clock, query.registration, query.attempts, send, accept);
}

bool recordCarriesName(StatusRecordView record, std::string_view name) {
    return equalIgnoringCase(cutAtBlank(fieldText(record, MaxDeviceNameLength)), name);
}

NameCheck checkNameAt(NetManager& net, Clock& clock, const StatusQuery& query) {
    std::array<std::uint8_t, StatusRecordSize> record{};
    // Any failure, not only a time-out, counts as `Silent`.
    if (queryStatus(net, clock, query, record) != KLTCP_OK) return NameCheck::Silent;
    return recordCarriesName(record, query.name) ? NameCheck::Named : NameCheck::OtherName;
}

std::int32_t adminStatusByName(NetManager& net, Clock& clock, RegistrationHandle registration,
                               std::string_view name, const Attempts& attempts,
                               std::span<std::uint8_t, AdminRecordSize> record) {
    const auto request = adminStatusRequest(name);
    const DatagramSend send = [&] {
        return net.broadcast(registration, request.data(), request.size(), true);
    };
    const DatagramAccept accept = [&](std::span<const std::uint8_t> datagram, const ws_sockaddr_in& sender) {
        const auto answer = adminRecordOf(datagram);
        // Only an answer whose name field, cut at the first blank, equals `name` regardless of
        // case is accepted.
        if (!answer || !equalIgnoringCase(cutAtBlank(fieldText(*answer, MaxDeviceNameLength)), name))
            return false;
        std::copy(answer->begin(), answer->end(), record.begin());
        // The sender's address, in network order as received, overwrites the record bytes at
        // `AdminAddressAt`.
        std::memcpy(record.data() + AdminAddressAt, &sender.sin_addr.s_addr, sizeof sender.sin_addr.s_addr);
        return true;
    };
    return exchangeDatagrams(net, clock, registration, attempts, send, accept);
}

}  // namespace kltcp
