/*
 * Sends the connection type request and, when the device demands the log-in, answers its
 * challenge. The password for the connection is fetched, the challenge is located in the answer
 * text, a reply is built from both and the caller's text, and the request is sent again with that
 * reply. The second answer overwrites the first in `answer`.
 */
#include "login/connection_type.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "commands/text_exchange.h"
#include "connection/password_table.h"
#include "login/challenge.h"
#include "login/login_reply.h"

namespace kltcp {
namespace {

// These checks tie ConnectionTypeAnswerHead, which is handed to exchangeText, to the offset of the
// text member and to the structure's size.
static_assert(offsetof(KLTCP_CONNECTION_TYPE_ANSWER, text) == ConnectionTypeAnswerHead);
static_assert(sizeof(KLTCP_CONNECTION_TYPE_ANSWER) == ConnectionTypeAnswerHead + AnswerTextMax);

std::int32_t exchange(CommandLink& link, KLTCP_CONNECTION_TYPE_ANSWER& answer, std::uint32_t type,
                      const char* text) {
    return exchangeText(link, ConnectionTypeCommand, type, text, &answer, ConnectionTypeAnswerHead);
}

// Wipes the password copy when it goes out of scope, however the log-in ends.
class SecretGuard {
  public:
    explicit SecretGuard(std::string& secret) : secret_(secret) {}
    ~SecretGuard() { wipeSecret(secret_); }
    SecretGuard(const SecretGuard&) = delete;
    SecretGuard& operator=(const SecretGuard&) = delete;

  private:
    std::string& secret_;
};

}  // namespace

std::int32_t setConnectionType(CommandLink& link, ConnectionPasswords& passwords, ConnectionHandle connection,
                               KLTCP_CONNECTION_TYPE_ANSWER& answer, std::uint32_t type, const char* text) {
    if (const std::int32_t status = exchange(link, answer, type, text); status != KLTCP_OK) return status;
    // Any result other than the log-in demand, device errors included, returns success with the
    // answer as received.
    if (answer.result != KLTCP_ERR_LOGIN) return KLTCP_OK;

    std::optional<std::string> password = passwords.passwordFor(connection);
    if (!password) return KLTCP_ERR_LOGIN;
    SecretGuard passwordGuard(*password);

    const std::string_view demand = receivedText(answer.text, answer.textLength);
    ChallengeSpan challenge;
    if (const std::int32_t status = findChallenge(demand, challenge); status != KLTCP_OK) return status;
    // challengeBytes points into `answer` itself, so the reply must be built before the second
    // exchange overwrites that buffer.
    const auto* challengeBytes = reinterpret_cast<const std::uint8_t*>(demand.data()) + challenge.offset;

    std::string reply;
    if (const std::int32_t status =
            buildLoginReply(*password, std::span(challengeBytes, challenge.length), text, reply);
        status != KLTCP_OK) {
        return status;
    }
    return exchange(link, answer, type, reply.c_str());
}

}  // namespace kltcp
