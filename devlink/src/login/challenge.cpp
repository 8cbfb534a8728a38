#include "login/challenge.h"

#include <kltcp20_status.h>

#include <optional>

namespace kltcp {
namespace {

// More digits than this make a number no text of this size can use.
constexpr std::size_t MaxDigits = 9;

// The decimal number at `at` (advanced past its digits); nothing when no
// digit is there.
std::optional<std::size_t> readNumber(std::string_view text, std::size_t& at, bool& tooLong) {
    const std::size_t first = at;
    std::size_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (at - first < MaxDigits) value = value * 10 + static_cast<std::size_t>(text[at] - '0');
        ++at;
    }
    if (at == first) return std::nullopt;
    tooLong = at - first > MaxDigits;
    return value;
}

bool readColon(std::string_view text, std::size_t& at) {
    if (at >= text.size() || text[at] != ':') return false;
    ++at;
    return true;
}

}  // namespace

std::int32_t findChallenge(std::string_view text, ChallengeSpan& challenge) {
    const std::size_t marker = text.find(ChallengeMarker);
    if (marker == std::string_view::npos) return KLTCP_ERR_CHALLENGEVER;
    std::size_t at = marker + ChallengeMarker.size();
    bool tooLong = false;
    const auto version = readNumber(text, at, tooLong);
    if (!version || tooLong || *version != ChallengeVersion || !readColon(text, at))
        return KLTCP_ERR_CHALLENGEVER;
    const auto length = readNumber(text, at, tooLong);
    if (!length || !readColon(text, at)) return KLTCP_ERR_CHALLENGEVER;
    if (tooLong || *length > text.size() - at) return KLTCP_ERR_SYNC;
    challenge = {at, *length};
    return KLTCP_OK;
}

}  // namespace kltcp
