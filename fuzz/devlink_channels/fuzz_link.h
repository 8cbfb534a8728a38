// The device's answer bytes as a command link: running out is a time-out
// that closes the link, as on a connection; nothing may be read after that.
#pragma once

#include <kltcp20_status.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "commands/command_link.h"

namespace kltcp::fuzz {

inline void check(bool condition) {
    if (!condition) std::abort();
}

class NoClock : public Clock {
  public:
    std::uint32_t tickCount() override { return 0; }
    void sleep(std::uint32_t) override {}
};

class FuzzLink final : public CommandLink {
  public:
    explicit FuzzLink(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int32_t send(const void*, std::uint32_t) override { return KLTCP_OK; }
    std::int32_t receiveExact(void* buffer, std::uint32_t length, std::uint32_t) override {
        check(!closed);
        if (bytes_.size() < length) {
            closed = true;
            return KLTCP_ERR_TIMEOUT;
        }
        if (length > 0) std::memcpy(buffer, bytes_.data(), length);
        bytes_ = bytes_.subspan(length);
        return KLTCP_OK;
    }
    void abandon() override { closed = true; }
    std::uint32_t responseTimeout() override { return 45000; }
    Clock& clock() override { return clock_; }

    bool closed = false;

  private:
    std::span<const std::uint8_t> bytes_;
    NoClock clock_;
};

// The limits the input's first three bytes choose (small, so that they are
// reached): up to 65535 bytes and 255 items.
inline AnswerLimits limitsOf(const std::uint8_t* data) {
    return {.maxBytes = static_cast<std::uint32_t>(data[0] | data[1] << 8), .maxItems = data[2]};
}

}  // namespace kltcp::fuzz
