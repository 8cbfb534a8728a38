// The challenge in a device's log-in demand: the answer text holds
// "ChallengeV<version>:<n>:" followed by the n bytes of the challenge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kltcp {

inline constexpr std::string_view ChallengeMarker = "ChallengeV";
inline constexpr std::uint32_t ChallengeVersion = 1;

struct ChallengeSpan {
    std::size_t offset = 0;  // of the first challenge byte in the text
    std::size_t length = 0;
};

// Finds the challenge that follows the first "ChallengeV" of `text` (its
// second colon ends the header, whatever the number of digits).
// 0 with `challenge` set; KLTCP_ERR_CHALLENGEVER when the header is missing,
// malformed or not of version 1; KLTCP_ERR_SYNC when the text holds fewer
// than n bytes behind the header.
std::int32_t findChallenge(std::string_view text, ChallengeSpan& challenge);

}  // namespace kltcp
