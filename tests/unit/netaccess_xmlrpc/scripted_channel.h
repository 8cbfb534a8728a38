// A session channel that hands out scripted pieces, one per receive, and
// keeps what was sent; an exhausted script answers every further receive
// with the device link's code for a connection the device closed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "xmlrpc_transport/session_channel.h"

namespace netvan::test {

inline constexpr std::int32_t kClosedByDevice = -3275;

class ScriptedChannel final : public SessionChannel {
  public:
    explicit ScriptedChannel(std::vector<std::string> pieces = {}) : m_pieces(pieces.begin(), pieces.end()) {}

    std::int32_t sendFrame(std::string_view prefix, std::string_view text) override {
        sent.append(prefix).append(text);
        return sendStatus;
    }
    std::int32_t receiveChunk(std::string& target) override {
        ++receives;
        if (m_pieces.empty()) return kClosedByDevice;
        target += m_pieces.front();
        m_pieces.pop_front();
        return 0;
    }

    std::string sent;
    std::int32_t sendStatus = 0;
    int receives = 0;

  private:
    std::deque<std::string> m_pieces;
};

}  // namespace netvan::test
