// Finding the challenge in the text of a device's log-in demand.
#include <gtest/gtest.h>
#include <kltcp20_status.h>

#include <ostream>
#include <string>

#include "login/challenge.h"

namespace kltcp {
namespace {

// One parameter row: the demand text, the status findChallenge must return and, for KLTCP_OK only,
// where the challenge starts in the text and how many bytes it has.
struct ChallengeCase {
    const char* name;
    std::string text;
    std::int32_t status;
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Lets gtest name a failing parameter by its case name instead of printing the struct's bytes.
void PrintTo(const ChallengeCase& test, std::ostream* out) {
    *out << test.name;
}

class ChallengeTest : public ::testing::TestWithParam<ChallengeCase> {};

TEST_P(ChallengeTest, FindsTheBytesBehindTheHeader) {
    const ChallengeCase& test = GetParam();
    ChallengeSpan challenge;
    ASSERT_EQ(findChallenge(test.text, challenge), test.status);
    // Offset and length are only compared when the text was accepted.
    if (test.status != KLTCP_OK) return;
    EXPECT_EQ(challenge.offset, test.offset);
    EXPECT_EQ(challenge.length, test.length);
}

// A 100-byte challenge, for a length written with three digits.
const std::string Hundred(100, 'h');

// Offsets point at the byte after the second colon: "ChallengeV1:12:" has 15 characters, so
// TwoDigits starts at 15, and "Log in: " adds 8 to the 14 of "ChallengeV1:4:" to give 22. A
// malformed header gives KLTCP_ERR_CHALLENGEVER, while a length beyond the remaining text, even
// one too large for any integer, gives KLTCP_ERR_SYNC.
INSTANTIATE_TEST_SUITE_P(
    Texts, ChallengeTest,
    ::testing::Values(ChallengeCase{"TwoDigits", "ChallengeV1:12:abcdefghijkl", KLTCP_OK, 15, 12},
                      ChallengeCase{"ThreeDigits", "ChallengeV1:100:" + Hundred, KLTCP_OK, 16, 100},
                      // The challenge follows the second colon, wherever the header stands
                      // and however many digits its length has.
                      ChallengeCase{"OneDigit", "ChallengeV1:5:abcde", KLTCP_OK, 14, 5},
                      ChallengeCase{"AfterOtherText", "Log in: ChallengeV1:4:abcd", KLTCP_OK, 22, 4},
                      ChallengeCase{"EmptyChallenge", "ChallengeV1:0:", KLTCP_OK, 14, 0},
                      ChallengeCase{"TextGoesOn", "ChallengeV1:3:abcdef", KLTCP_OK, 14, 3},
                      ChallengeCase{"OtherVersion", "ChallengeV2:4:abcd", KLTCP_ERR_CHALLENGEVER},
                      ChallengeCase{"NoHeader", "log-in required", KLTCP_ERR_CHALLENGEVER},
                      ChallengeCase{"EmptyText", "", KLTCP_ERR_CHALLENGEVER},
                      ChallengeCase{"NoVersion", "ChallengeV:4:abcd", KLTCP_ERR_CHALLENGEVER},
                      ChallengeCase{"NoLength", "ChallengeV1::abcd", KLTCP_ERR_CHALLENGEVER},
                      ChallengeCase{"NoSecondColon", "ChallengeV1:4abcd", KLTCP_ERR_CHALLENGEVER},
                      ChallengeCase{"SignedLength", "ChallengeV1:-4:abcd", KLTCP_ERR_CHALLENGEVER},
                      ChallengeCase{"CutShort", "ChallengeV1:10:abc", KLTCP_ERR_SYNC},
                      ChallengeCase{"OneByteShort", "ChallengeV1:5:abcd", KLTCP_ERR_SYNC},
                      ChallengeCase{"HugeLength", "ChallengeV1:99999999999999999999:abc", KLTCP_ERR_SYNC}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace kltcp
