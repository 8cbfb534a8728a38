/*
 * Builds the log-in reply from the fixed header, the digest response of the password over the
 * challenge, and the caller's text when it fits.
 */
#include "login/login_reply.h"

#include <kltcp20_status.h>

#include <array>
#include <cstring>

#include "kvt/common/password_digest.h"

namespace kltcp {

std::int32_t buildLoginReply(const std::string& password, std::span<const std::uint8_t> challenge,
                             const char* callerText, std::string& reply) {
    // Beyond these limits the digest has no response; a reply must never be
    // made of whatever its output buffer held.
    if (password.size() > kvt::kResponseKeyMax || challenge.size() > kvt::kChallengeMax)
        return KLTCP_ERR_TOOLONG;
    const kvt::PasswordDigestPtr digest = kvt::makePasswordDigest();
    if (!digest) return KLTCP_ERR_NOMEM;
    std::array<char, kvt::kDigestOutSize> response{};
    if (!digest->respondWithDigest(password.c_str(), challenge.data(), challenge.size(), response.data(),
                                   response.size()))
        return KLTCP_ERR_TOOLONG;

    reply.assign(ReplyHeader);
    // All but the last byte of the digest output buffer follow the header.
    reply.append(response.data(), kvt::kDigestOutSize - 1);
    if (callerText != nullptr) {
        // Header and response take 15 + 32 = 47 characters, so room is 512 - 1 - 47 = 464. strnlen
        // reads at most room + 1 characters, so a longer text is left out whole, never cut.
        const std::size_t room = ReplyTextLimit - 1 - reply.size();
        if (const std::size_t length = strnlen(callerText, room + 1); length <= room)
            reply.append(callerText, length);
    }
    return KLTCP_OK;
}

}  // namespace kltcp
