// A channel for unit tests: answers come from a fixed byte string and run out
// like a time-out, which closes the link as a failed receive closes a
// connection; what is sent (plainly or gathered) is kept.
#pragma once

#include <kltcp20_status.h>

#include <cstring>
#include <vector>

#include "channels/gather_send.h"
#include "commands/command_link.h"
#include "wire_bytes.h"

namespace kltcp::testing {

class ScriptedChannel final : public CommandLink, public GatherSender {
  public:
    ScriptedChannel() = default;
    explicit ScriptedChannel(const Bytes& script) : script_(script.bytes) {}

    std::int32_t send(const void* data, std::uint32_t length) override {
        if (abandoned) return KLTCP_ERR_NOTSOCK;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        sent.insert(sent.end(), bytes, bytes + length);
        return KLTCP_OK;
    }
    std::int32_t sendGather(std::span<const SendBuffer> buffers) override {
        if (abandoned) return KLTCP_ERR_NOTSOCK;
        gatherSends.push_back(buffers.size());
        for (const SendBuffer& buffer : buffers) {
            if (buffer.length > 0) send(buffer.data, buffer.length);
        }
        return KLTCP_OK;
    }
    std::int32_t receiveExact(void* buffer, std::uint32_t length, std::uint32_t timeoutMs) override {
        timeouts.push_back(timeoutMs);
        if (abandoned) return KLTCP_ERR_NOTSOCK;
        if (script_.size() - position_ < length) {
            position_ = script_.size();
            abandoned = true;
            return KLTCP_ERR_TIMEOUT;
        }
        if (length > 0) std::memcpy(buffer, script_.data() + position_, length);
        position_ += length;
        return KLTCP_OK;
    }
    void abandon() override { abandoned = true; }
    std::uint32_t responseTimeout() override { return 45000; }
    Clock& clock() override { return systemClock(); }

    // Answer bytes not read yet.
    std::size_t left() const { return script_.size() - position_; }

    std::vector<std::uint8_t> sent;
    std::vector<std::size_t> gatherSends;  // buffers per gather send
    std::vector<std::uint32_t> timeouts;   // of each receive
    bool abandoned = false;

  private:
    std::vector<std::uint8_t> script_;
    std::size_t position_ = 0;
};

}  // namespace kltcp::testing
