// The answers to a connection type request as a device may send them: the
// first may demand the log-in with a challenge, which is found, answered and
// followed by the second answer. Input: the answer bytes.
#include <kltcp20.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/clock.h"
#include "commands/command_link.h"
#include "connection/connection_passwords.h"
#include "login/challenge.h"
#include "login/connection_type.h"

namespace {

constexpr kltcp::ConnectionHandle Connection = 5;
constexpr std::size_t LargestRequest = 12 + 512;

// Answers come from the input; a receive beyond it is a time-out. Requests
// are checked and dropped.
class MemoryLink final : public kltcp::CommandLink {
  public:
    explicit MemoryLink(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int32_t send(const void*, std::uint32_t length) override {
        if (length > LargestRequest) std::abort();
        return KLTCP_OK;
    }
    std::int32_t receiveExact(void* buffer, std::uint32_t length, std::uint32_t) override {
        if (length > bytes_.size()) return KLTCP_ERR_TIMEOUT;
        std::memcpy(buffer, bytes_.data(), length);
        bytes_ = bytes_.subspan(length);
        return KLTCP_OK;
    }
    void abandon() override {}
    std::uint32_t responseTimeout() override { return 1000; }
    kltcp::Clock& clock() override { return kltcp::systemClock(); }

  private:
    std::span<const std::uint8_t> bytes_;
};

// The device's password for the connection, as the connection owner gives it.
class OnePassword final : public kltcp::ConnectionPasswords {
  public:
    std::optional<std::string> passwordFor(kltcp::ConnectionHandle connection) override {
        if (connection != Connection) return std::nullopt;
        return std::string("hall-3");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The challenge finder on the raw bytes as a text.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kltcp::ChallengeSpan challenge;
    if (kltcp::findChallenge(text, challenge) == KLTCP_OK && challenge.offset + challenge.length > size)
        std::abort();

    // The whole exchange, on a record exactly as large as the caller's.
    auto* answer = new KLTCP_CONNECTION_TYPE_ANSWER;
    MemoryLink link({data, size});
    OnePassword passwords;
    kltcp::setConnectionType(link, passwords, Connection, *answer, 2, "client");
    delete answer;
    return 0;
}
