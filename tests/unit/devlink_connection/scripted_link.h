// A command link without sockets: what the commands send is kept, answers
// are served from a script of bytes, and a fake clock lets answers arrive
// late. An answer that runs out behaves like a device that stops answering.
#pragma once

#include <kltcp20_status.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "base/clock.h"
#include "commands/command_link.h"
#include "wire_bytes.h"

namespace kltcp::testing {

class StepClock final : public Clock {
  public:
    std::uint32_t tickCount() override { return now; }
    void sleep(std::uint32_t milliseconds) override { now += milliseconds; }
    std::uint32_t now = 5000;
};

class ScriptedLink final : public CommandLink {
  public:
    std::int32_t send(const void* data, std::uint32_t length) override {
        if (sendStatus != KLTCP_OK) return sendStatus;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        sent.insert(sent.end(), bytes, bytes + length);
        sendSizes.push_back(length);
        return KLTCP_OK;
    }
    std::int32_t receiveExact(void* buffer, std::uint32_t length, std::uint32_t timeoutMs) override {
        receiveSizes.push_back(length);
        receiveTimeouts.push_back(timeoutMs);
        if (!answerDelays.empty()) {
            clock_.now += answerDelays.front();
            answerDelays.pop_front();
        }
        if (answer.size() < length) return KLTCP_ERR_TIMEOUT;
        std::copy_n(answer.begin(), length, static_cast<std::uint8_t*>(buffer));
        answer.erase(answer.begin(), answer.begin() + length);
        return KLTCP_OK;
    }
    void abandon() override { ++abandoned; }
    std::uint32_t responseTimeout() override { return timeout; }
    Clock& clock() override { return clock_; }

    void reply(const Bytes& bytes) { answer.insert(answer.end(), bytes.bytes.begin(), bytes.bytes.end()); }

    std::vector<std::uint8_t> sent;
    std::vector<std::uint32_t> sendSizes;
    std::vector<std::uint32_t> receiveSizes;
    std::vector<std::uint32_t> receiveTimeouts;
    std::deque<std::uint8_t> answer;
    std::deque<std::uint32_t> answerDelays;  // the clock moves this much before each receive
    std::int32_t sendStatus = KLTCP_OK;
    std::uint32_t timeout = 45000;
    int abandoned = 0;

  private:
    StepClock clock_;
};

}  // namespace kltcp::testing
