// The two status exchanges: the status request to one address, and the
// administrative status request broadcast by device name.
//
// Each attempt sends the request and then waits up to the per-attempt
// time-out for a datagram that is the wanted answer; other datagrams are
// skipped without extending the wait. A time-out starts the next attempt;
// after the last one the result is KLTCP_ERR_TIMEOUT. Any other failure of a
// send or receive is returned at once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/admin_datagram.h"
#include "base/clock.h"
#include "net/datagram_exchange.h"
#include "net/net_manager.h"

namespace kltcp {

enum class AnswerMatch {
    ByAddress,        // only an answer from the queried address
    ByNameOrAddress,  // also an answer that carries the requested name
};

struct StatusQuery {
    RegistrationHandle registration = 0;
    std::uint32_t addressNet = 0;
    std::string_view name;  // compared without regard to case
    AnswerMatch match = AnswerMatch::ByAddress;
    Attempts attempts;
};

// Asks one address for its status record; 0 with the record copied to `record`.
std::int32_t queryStatus(NetManager& net, Clock& clock, const StatusQuery& query,
                         std::span<std::uint8_t, StatusRecordSize> record);

// Whether a status record names the device `name`: its name field, cut at
// the first blank, compared without regard to case.
bool recordCarriesName(StatusRecordView record, std::string_view name);

// What answers a status request at one address.
enum class NameCheck {
    Named,      // the device with the name asked for
    OtherName,  // a device with another name
    Silent,     // nothing (or the request could not be sent)
};

// Asks the query's address for its status and tells whether the device that
// answers carries the query's name.
NameCheck checkNameAt(NetManager& net, Clock& clock, const StatusQuery& query);

// Asks all devices for the administrative record of `name`; 0 with the
// record copied to `record`, the sender's address at record offset 17.
std::int32_t adminStatusByName(NetManager& net, Clock& clock, RegistrationHandle registration,
                               std::string_view name, const Attempts& attempts,
                               std::span<std::uint8_t, AdminRecordSize> record);

}  // namespace kltcp
