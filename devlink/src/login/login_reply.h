// The reply to a device's log-in challenge: "ChallengeV1:32:", the response
// computed from the password and the challenge (32 lowercase hexadecimal
// characters), then the caller's text when the whole stays below 512
// characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kltcp {

inline constexpr std::string_view ReplyHeader = "ChallengeV1:32:";
inline constexpr std::size_t ReplyTextLimit = 512;  // the whole reply stays below this

// 0 with `reply` set; KLTCP_ERR_TOOLONG when the password has more than 33
// characters or the challenge more than 1024 bytes (the response
// computation takes no more); KLTCP_ERR_NOMEM when the digest object cannot
// be made.
std::int32_t buildLoginReply(const std::string& password, std::span<const std::uint8_t> challenge,
                             const char* callerText, std::string& reply);

}  // namespace kltcp
