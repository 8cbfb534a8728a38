// A channel for unit tests: the scripted command link (answers from a fixed
// byte string that run out like a time-out, closing the link as a failed
// receive closes a connection), with gathered sends kept as plain ones.
#pragma once

#include <kltcp20_status.h>

#include <cstdint>
#include <span>
#include <vector>

#include "channels/gather_send.h"
#include "kvt/test/scripted_command_link.h"
#include "wire_bytes.h"

namespace kltcp::testing {

class ScriptedChannel final : public kvt::test::ScriptedCommandLink, public GatherSender {
  public:
    ScriptedChannel() = default;
    explicit ScriptedChannel(const Bytes& script) : ScriptedCommandLink(script.bytes) {}

    std::int32_t sendGather(std::span<const SendBuffer> buffers) override {
        if (abandoned) return KLTCP_ERR_NOTSOCK;
        gatherSends.push_back(buffers.size());
        for (const SendBuffer& buffer : buffers) {
            if (buffer.length > 0) send(buffer.data, buffer.length);
        }
        return KLTCP_OK;
    }

    std::vector<std::size_t> gatherSends;  // buffers per gather send
};

}  // namespace kltcp::testing
