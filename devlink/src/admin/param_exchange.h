// One transaction of the interface parameter exchange: a request payload
// out, the device's result and answer payload back.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "admin/admin_link.h"
#include "admin/param_wire.h"

namespace kltcp::admin {

struct ParamRequest {
    RegistrationHandle registration = 0;
    std::string_view device;
    std::uint16_t sequence = 0;  // the same for every attempt of the transaction
    std::span<const std::uint8_t> payload;
};

class ParamTransport {
  public:
    virtual ~ParamTransport() = default;
    // The device's result with its answer payload in `answerPayload`, or a
    // failure of the transaction.
    virtual std::int32_t transact(const ParamRequest& request, Bytes& answerPayload) = 0;
};

// The transaction by datagram: KLTCP_ERR_ARG for a payload above 487 bytes;
// up to 5 attempts of 1500 ms, skipping datagrams that are no valid answer;
// KLTCP_ERR_TIMEOUT after the last.
class DatagramParamTransport final : public ParamTransport {
  public:
    DatagramParamTransport(NetManager& net, Clock& clock) : net_(net), clock_(clock) {}
    std::int32_t transact(const ParamRequest& request, Bytes& answerPayload) override;

  private:
    NetManager& net_;
    Clock& clock_;
};

}  // namespace kltcp::admin
