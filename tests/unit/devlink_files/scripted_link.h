// A command link for unit tests: answers come from a fixed byte string and
// run out like a time-out; what is sent is kept.
#pragma once

#include <kltcp20_status.h>

#include <cstring>
#include <vector>

#include "commands/command_link.h"

namespace kltcp::testing {

class ScriptedLink : public CommandLink {
  public:
    explicit ScriptedLink(std::vector<std::uint8_t> answer = {}) : answer_(std::move(answer)) {}

    std::int32_t send(const void* data, std::uint32_t length) override {
        if (abandoned) return KLTCP_ERR_NOTSOCK;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        sent.insert(sent.end(), bytes, bytes + length);
        return KLTCP_OK;
    }
    std::int32_t receiveExact(void* buffer, std::uint32_t length, std::uint32_t timeoutMs) override {
        timeouts.push_back(timeoutMs);
        if (abandoned) return KLTCP_ERR_NOTSOCK;
        if (answer_.size() - position_ < length) {
            position_ = answer_.size();
            abandoned = true;  // a failed receive closes the connection
            return KLTCP_ERR_TIMEOUT;
        }
        std::memcpy(buffer, answer_.data() + position_, length);
        position_ += length;
        return KLTCP_OK;
    }
    void abandon() override { abandoned = true; }
    std::uint32_t responseTimeout() override { return 45000; }
    Clock& clock() override { return systemClock(); }

    std::size_t left() const { return answer_.size() - position_; }

    std::vector<std::uint8_t> sent;
    std::vector<std::uint32_t> timeouts;
    bool abandoned = false;

  private:
    std::vector<std::uint8_t> answer_;
    std::size_t position_ = 0;
};

}  // namespace kltcp::testing
