// SessionChannel over an open device link connection.
#pragma once

#include "xmlrpc_transport/session_channel.h"

namespace netvan {

class DeviceLinkChannel final : public SessionChannel {
  public:
    explicit DeviceLinkChannel(std::int32_t session) noexcept : m_session(session) {}
    std::int32_t sendFrame(std::string_view prefix, std::string_view text) override;
    std::int32_t receiveChunk(std::string& target) override;

  private:
    std::int32_t m_session;
};

}  // namespace netvan
