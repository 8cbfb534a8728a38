// The challenge exchange over scripted device answers: when it calls again,
// what the repeated call carries, and how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kvt/common/password_digest.h"
#include "password/challenge_exchange.h"

namespace netvan::test {
namespace {

using KvtXmlRpc::XmlRpcVariant;

// Lets each case shape its answer freely, as a struct, a plain int or anything else, by filling an
// empty variant.
XmlRpcVariant answerOf(std::function<void(XmlRpcVariant&)> fill) {
    XmlRpcVariant answer;
    fill(answer);
    return answer;
}

// iRet -4309 together with a Challenge text is the answer that makes runChallengeExchange compute
// a response and call again.
XmlRpcVariant demand(const std::string& challenge) {
    return answerOf([&](XmlRpcVariant& a) {
        a["iRet"].asInt() = -4309;
        a["Challenge"].asString() = challenge;
    });
}

XmlRpcVariant result(std::int32_t iRet) {
    return answerOf([&](XmlRpcVariant& a) { a["iRet"].asInt() = iRet; });
}

// Holds one scripted reply: the answer, whether the call reports a fault, and the call's own
// status, which is returned as is when non-zero.
struct Scripted {
    XmlRpcVariant answer;
    bool fault = false;
    std::int32_t status = 0;
};

struct ExchangeCase {
    const char* name;
    std::vector<Scripted> answers;  // the last one repeats
    std::int32_t result;
    std::size_t calls;
};

void PrintTo(const ExchangeCase& test, std::ostream* out) {
    *out << test.name;
}

class ChallengeExchangeTest : public ::testing::TestWithParam<ExchangeCase> {};

// The ends the cases pin down are these. iRet passes through; a fault gives its faultCode. Endless
// demands stop after kMaxChallengeRounds calls with kChallengeStillDemanded. A missing iRet, a
// non-struct answer or a demand without Challenge gives -4317, and an iRet of the wrong type gives
// -4303. A 1025-byte challenge gives kResponseNotComputable after one call, while 1024 bytes is
// still answered.
TEST_P(ChallengeExchangeTest, EndsWithTheDevicesWord) {
    const ExchangeCase& test = GetParam();
    std::vector<XmlRpcVariant> sent;
    const std::int32_t result = runChallengeExchange(
        "secret", "ctx", [&](const XmlRpcVariant& params, XmlRpcVariant& answer, bool& fault) {
            // Answers are taken in order; once the script runs out, std::min keeps the index on
            // the last answer, so it repeats.
            const Scripted& next = test.answers[std::min(sent.size(), test.answers.size() - 1)];
            sent.push_back(params);
            answer = next.answer;
            fault = next.fault;
            return next.status;
        });
    EXPECT_EQ(result, test.result);
    EXPECT_EQ(sent.size(), test.calls);
    // Every call, first or repeated, must carry the same Context member.
    for (const XmlRpcVariant& params : sent) EXPECT_EQ(params.asStruct().at("Context").asString(), "ctx");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ChallengeExchangeTest,
    ::testing::Values(
        ExchangeCase{"AcceptedAtOnce", {{result(0)}}, 0, 1},
        ExchangeCase{"OtherCodeAtOnce", {{result(-12)}}, -12, 1},
        ExchangeCase{"OneChallenge", {{demand("abc")}, {result(0)}}, 0, 2},
        ExchangeCase{"DemandsForEver", {{demand("abc")}}, kChallengeStillDemanded, kMaxChallengeRounds},
        ExchangeCase{"Fault",
                     {{answerOf([](XmlRpcVariant& a) { a["faultCode"].asInt() = -77; }), true}},
                     -77,
                     1},
        ExchangeCase{"NoIRet", {{answerOf([](XmlRpcVariant& a) { a["Other"].asInt() = 1; })}}, -4317, 1},
        ExchangeCase{"NotAStruct", {{answerOf([](XmlRpcVariant& a) { a.asInt() = 0; })}}, -4317, 1},
        ExchangeCase{"DemandWithoutChallenge", {{result(-4309)}}, -4317, 1},
        ExchangeCase{"IRetOfTheWrongType",
                     {{answerOf([](XmlRpcVariant& a) { a["iRet"].asString() = "0"; })}},
                     -4303,
                     1},
        // A challenge the digest cannot take: nothing more is sent.
        ExchangeCase{"ChallengeTooLong", {{demand(std::string(1025, 'c'))}}, kResponseNotComputable, 1},
        ExchangeCase{"ChallengeOfTheLimit", {{demand(std::string(1024, 'c'))}, {result(0)}}, 0, 2},
        ExchangeCase{"CallFails", {{result(0), false, -3265}}, -3265, 1}));

// The first call has no Challenge member. The second carries the digest's response to the password
// and the 11 challenge bytes, which are passed without a terminator.
TEST(ChallengeExchange, TheRepeatedCallCarriesTheResponseToTheChallenge) {
    std::vector<XmlRpcVariant> sent;
    runChallengeExchange("secret", "ctx", [&](const XmlRpcVariant& params, XmlRpcVariant& answer, bool&) {
        sent.push_back(params);
        answer = sent.size() == 1 ? demand("challenge-1") : result(0);
        return 0;
    });
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].containsMember("Challenge"));
    // The buffer is zero-filled, so the response compares as a NUL-terminated string.
    std::array<char, kvt::kDigestOutSize> expected{};
    const kvt::PasswordDigestPtr digest = kvt::makePasswordDigest();
    ASSERT_TRUE(digest->respond("secret", reinterpret_cast<const unsigned char*>("challenge-1"), 11, expected.data(),
                                expected.size()));
    EXPECT_EQ(sent[1].asStruct().at("Challenge").asString(), expected.data());
}

}  // namespace
}  // namespace netvan::test
