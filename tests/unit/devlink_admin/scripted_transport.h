// A parameter transport that stands in for a device: it records every
// request payload and answers from a script (or a default answer).
#pragma once

#include <kltcp20_status.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "admin/param_exchange.h"
#include "admin/param_wire.h"

namespace kltcp::admin::testing {

// result is what transact returns, and payload is what it hands back as the answer.
struct ScriptedAnswer {
    std::int32_t result = KLTCP_OK;
    Bytes payload;
};

// Answer payloads item by item.
class Items {
  public:
    // Each item is a 32-bit id, a 16-bit length and the value, all little-endian. A text counts
    // its zero byte in the length; for example, text(513, "eth0") has length 5.
    Items& text(std::uint32_t id, const std::string& value) {
        u32(id);
        u16(static_cast<std::uint16_t>(value.size() + 1));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        bytes_.push_back(0);
        return *this;
    }
    // A number is four little-endian bytes; for example, 0x0102 becomes 02 01 00 00.
    Items& number(std::uint32_t id, std::uint32_t value) {
        return raw(id, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
    }
    // raw writes the value as given, with its own size as the length, so tests can build items
    // that break the rules.
    Items& raw(std::uint32_t id, const Bytes& value) {
        u32(id);
        u16(static_cast<std::uint16_t>(value.size()));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }
    Bytes bytes() const { return bytes_; }
    // The implicit conversion lets an Items chain be passed wherever Bytes are expected.
    operator Bytes() const { return bytes_; }

  private:
    void u16(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    // The low half is written first, keeping the bytes little-endian.
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
    Bytes bytes_;
};

struct SentRequest {
    RegistrationHandle registration = 0;
    std::string device;
    std::uint16_t sequence = 0;
    Bytes payload;
};

class ScriptedTransport final : public ParamTransport {
  public:
    // Every request is recorded with copies of its device name and payload before it is answered,
    // so calls that get a failing answer are still counted.
    std::int32_t transact(const ParamRequest& request, Bytes& answerPayload) override {
        sent.push_back({request.registration,
                        std::string(request.device),
                        request.sequence,
                        {request.payload.begin(), request.payload.end()}});
        // The fallback is the default unless a scripted answer is left. By default the fallback is
        // KLTCP_OK with an empty payload.
        ScriptedAnswer answer = fallback;
        if (!script.empty()) {
            answer = script.front();
            script.pop_front();
        }
        answerPayload = answer.payload;
        return answer.result;
    }

    std::deque<ScriptedAnswer> script;
    ScriptedAnswer fallback;  // once the script is used up
    std::vector<SentRequest> sent;
};

}  // namespace kltcp::admin::testing
