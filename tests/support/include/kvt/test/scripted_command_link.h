// A command link for unit tests of the device link: answers come from a
// fixed byte string and run out like a time-out, which closes the link as a
// failed receive closes a connection; what is sent is kept. Header only, for
// test programs that link the device link's internals (kltcp20_internal).
#pragma once

#include <kltcp20_status.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "commands/command_link.h"

namespace kvt::test {

class ScriptedCommandLink : public kltcp::CommandLink {
  public:
    explicit ScriptedCommandLink(std::vector<std::uint8_t> answer = {}) : answer_(std::move(answer)) {}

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
        if (length > 0) std::memcpy(buffer, answer_.data() + position_, length);
        position_ += length;
        return KLTCP_OK;
    }
    void abandon() override { abandoned = true; }
    std::uint32_t responseTimeout() override { return 45000; }
    kltcp::Clock& clock() override { return kltcp::systemClock(); }

    // Answer bytes not read yet.
    std::size_t left() const { return answer_.size() - position_; }

    std::vector<std::uint8_t> sent;
    std::vector<std::uint32_t> timeouts;  // of each receive
    bool abandoned = false;

  private:
    std::vector<std::uint8_t> answer_;
    std::size_t position_ = 0;
};

}  // namespace kvt::test
