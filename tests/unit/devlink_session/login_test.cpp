// The connection type request and the log-in that answers a device's
// challenge, over a scripted link: what goes out, what the caller's answer
// receives, and every way a log-in stops before its reply.
#include <gtest/gtest.h>
#include <kltcp20.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>

#include "commands/text_exchange.h"
#include "connection/connection_passwords.h"
#include "kvt/common/password_digest.h"
#include "login/connection_type.h"
#include "scripted_link.h"

namespace kltcp {
namespace {

using testing::Bytes;
using testing::frame;
using testing::ScriptedLink;

constexpr ConnectionHandle Connection = 17;
constexpr std::uint32_t Type = 4;

// A connection type answer: result, value and a text sent with its terminator.
Bytes typeAnswer(std::int32_t result, std::uint32_t value, const std::string& text) {
    return Bytes{}
        .u32(static_cast<std::uint32_t>(result))
        .u32(value)
        .u32(text.size() + 1)
        .text(text.c_str(), text.size() + 1);
}

// The request as it travels: the text with its terminator.
Bytes typeRequest(std::uint32_t type, const std::string& text) {
    return frame(71, static_cast<std::uint16_t>(12 + text.size() + 1), type)
        .u32(text.size() + 1)
        .text(text.c_str(), text.size() + 1);
}

std::string responseOf(const std::string& password, const std::string& challenge) {
    std::array<char, kvt::kDigestOutSize> out{};
    EXPECT_TRUE(kvt::makePasswordDigest()->respondWithDigest(
        password.c_str(), reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(),
        out.data(), out.size()));
    return out.data();
}

// The password the connection owner gives for the test's connection.
class OnePassword final : public ConnectionPasswords {
  public:
    std::optional<std::string> passwordFor(ConnectionHandle connection) override {
        return connection == Connection ? password : std::nullopt;
    }
    std::optional<std::string> password;
};

class ConnectionTypeTest : public ::testing::Test {
  protected:
    std::int32_t run(const char* text = "client") {
        return setConnectionType(link, passwords, Connection, answer, Type, text);
    }
    void password(const char* value) { passwords.password = value; }
    std::string sentText() const { return {link.sent.begin(), link.sent.end()}; }

    ScriptedLink link;
    OnePassword passwords;
    KLTCP_CONNECTION_TYPE_ANSWER answer{};
};

TEST_F(ConnectionTypeTest, AnAcceptedTypeReturnsTheDevicesAnswer) {
    link.reply(typeAnswer(0, 9, "ok"));
    ASSERT_EQ(run(), KLTCP_OK);
    EXPECT_EQ(link.sent, typeRequest(Type, "client").bytes);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.value, 9u);
    EXPECT_EQ(answer.textLength, 3u);
    EXPECT_STREQ(answer.text, "ok");
}

TEST_F(ConnectionTypeTest, ADeviceCodeOtherThanTheLogInDemandIsTheCallersToRead) {
    password("hall-3");
    link.reply(typeAnswer(-12, 0, "busy"));
    ASSERT_EQ(run(), KLTCP_OK);
    EXPECT_EQ(answer.result, -12);
    EXPECT_EQ(link.sent, typeRequest(Type, "client").bytes) << "no log-in without a demand";
}

TEST_F(ConnectionTypeTest, TheChallengeIsAnsweredWithTheResponseAndTheCallersText) {
    password("hall-3");
    link.reply(typeAnswer(KLTCP_ERR_LOGIN, 0, "ChallengeV1:8:abcdefgh"));
    link.reply(typeAnswer(0, Type, ""));
    ASSERT_EQ(run(), KLTCP_OK);
    EXPECT_EQ(answer.result, 0);
    const std::string reply = "ChallengeV1:32:" + responseOf("hall-3", "abcdefgh") + "client";
    EXPECT_EQ(link.sent, (typeRequest(Type, "client") + typeRequest(Type, reply)).bytes);
    EXPECT_EQ(sentText().find("hall-3"), std::string::npos) << "the password never travels";
}

TEST_F(ConnectionTypeTest, ARefusedResponseIsTheCallersToRead) {
    password("wrong");
    link.reply(typeAnswer(KLTCP_ERR_LOGIN, 0, "ChallengeV1:4:abcd"));
    link.reply(typeAnswer(KLTCP_ERR_LOGIN, 0, "ChallengeV1:4:efgh"));
    ASSERT_EQ(run(), KLTCP_OK);
    EXPECT_EQ(answer.result, KLTCP_ERR_LOGIN);
    EXPECT_STREQ(answer.text, "ChallengeV1:4:efgh") << "the second answer, and no third request";
    EXPECT_TRUE(link.answer.empty());
}

// The caller's text goes with the reply only while the reply stays below 512
// characters ("ChallengeV1:32:" and the response take 47).
TEST_F(ConnectionTypeTest, TheCallersTextJoinsTheReplyOnlyBelow512Characters) {
    for (const std::size_t length : {464u, 465u, 500u}) {
        SCOPED_TRACE(length);
        link = ScriptedLink();
        password("hall-3");
        const std::string text(length, 't');
        link.reply(typeAnswer(KLTCP_ERR_LOGIN, 0, "ChallengeV1:4:abcd"));
        link.reply(typeAnswer(0, Type, ""));
        ASSERT_EQ(run(text.c_str()), KLTCP_OK);
        std::string reply = "ChallengeV1:32:" + responseOf("hall-3", "abcd");
        if (reply.size() + length < 512) reply += text;
        EXPECT_EQ(link.sent, (typeRequest(Type, text) + typeRequest(Type, reply)).bytes);
    }
}

struct StopCase {
    const char* name;
    const char* password;  // for the connection; nullptr: none known
    std::string demand;
    std::int32_t status;
};

void PrintTo(const StopCase& test, std::ostream* out) {
    *out << test.name;
}

class LogInStopTest : public ConnectionTypeTest, public ::testing::WithParamInterface<StopCase> {};

// Each of these ends the log-in after the first answer: nothing more is sent,
// the connection stays open, and the caller's answer holds the demand.
TEST_P(LogInStopTest, NothingMoreIsSent) {
    const StopCase& test = GetParam();
    if (test.password != nullptr) password(test.password);
    link.reply(typeAnswer(KLTCP_ERR_LOGIN, 0, test.demand));
    EXPECT_EQ(run(), test.status);
    EXPECT_EQ(link.sent, typeRequest(Type, "client").bytes);
    EXPECT_EQ(link.abandoned, 0);
    EXPECT_EQ(answer.result, KLTCP_ERR_LOGIN);
}

INSTANTIATE_TEST_SUITE_P(
    Demands, LogInStopTest,
    ::testing::Values(StopCase{"NoPasswordKnown", nullptr, "ChallengeV1:4:abcd", KLTCP_ERR_LOGIN},
                      StopCase{"NoPasswordBeforeABadChallenge", nullptr, "ChallengeV2:4:abcd",
                               KLTCP_ERR_LOGIN},
                      StopCase{"ChallengeOfVersion2", "hall-3", "ChallengeV2:4:abcd", KLTCP_ERR_CHALLENGEVER},
                      StopCase{"NoChallenge", "hall-3", "log in first", KLTCP_ERR_CHALLENGEVER},
                      StopCase{"ChallengeCutShort", "hall-3", "ChallengeV1:9:abcd", KLTCP_ERR_SYNC},
                      // No response exists for such a password; the reply must
                      // not be made of whatever the digest's buffer held.
                      StopCase{"PasswordOf34Characters", "0123456789012345678901234567890123",
                               "ChallengeV1:4:abcd", KLTCP_ERR_TOOLONG}),
    [](const auto& param) { return param.param.name; });

TEST_F(ConnectionTypeTest, APasswordOf33CharactersIsAnswered) {
    const std::string longest(33, 'p');
    password(longest.c_str());
    link.reply(typeAnswer(KLTCP_ERR_LOGIN, 0, "ChallengeV1:4:abcd"));
    link.reply(typeAnswer(0, Type, ""));
    ASSERT_EQ(run(nullptr), KLTCP_OK);
    const Bytes withoutText = frame(71, 12, Type).u32(0);
    EXPECT_EQ(link.sent,
              (withoutText + typeRequest(Type, "ChallengeV1:32:" + responseOf(longest, "abcd"))).bytes);
}

// A demand of exactly 512 bytes has no terminator in the caller's buffer; the
// challenge is read within the announced length.
TEST_F(ConnectionTypeTest, ADemandFillingTheWholeTextIsReadWithinIt) {
    password("hall-3");
    std::string demand = "ChallengeV1:4:abcd";
    demand.resize(512, '.');
    link.reply(
        Bytes{}.u32(static_cast<std::uint32_t>(KLTCP_ERR_LOGIN)).u32(0).u32(512).text(demand.data(), 512));
    link.reply(typeAnswer(0, Type, ""));
    ASSERT_EQ(run(), KLTCP_OK);
    EXPECT_EQ(answer.result, 0);
}

TEST_F(ConnectionTypeTest, AnAnnouncedTextAbove512GivesRangeAndGivesUpTheConnection) {
    link.reply(Bytes{}.u32(0).u32(0).u32(513).fill(513, 'x'));
    EXPECT_EQ(run(), KLTCP_ERR_RANGE);
    EXPECT_EQ(link.abandoned, 1);
    EXPECT_EQ(link.receiveSizes, (std::vector<std::uint32_t>{12})) << "the text is never read";
}

TEST_F(ConnectionTypeTest, ATransferFailureIsReturned) {
    link.reply(Bytes{}.u32(0).u32(0));  // the device stops inside its answer
    EXPECT_EQ(run(), KLTCP_ERR_TIMEOUT);
    link = ScriptedLink();
    link.sendStatus = KLTCP_SOCKET_ERROR(10054);
    EXPECT_EQ(run(), KLTCP_SOCKET_ERROR(10054));
}

// Both commands with an inline text carry it, terminator included, only when
// it has at most 511 characters.
TEST(TextRequestTest, TheTextTravelsUpTo511Characters) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::uint32_t carried;
    };
    for (const Case& test :
         {Case{"missing", std::nullopt, 0}, Case{"empty", std::string(), 1},
          Case{"511", std::string(511, 'a'), 512}, Case{"512", std::string(512, 'a'), 0}}) {
        SCOPED_TRACE(test.name);
        const RequestBuilder request = textRequest(72, 0x01020304, test.text ? test.text->c_str() : nullptr);
        Bytes expected =
            frame(72, static_cast<std::uint16_t>(12 + test.carried), 0x01020304).u32(test.carried);
        if (test.carried != 0) expected.text(test.text->c_str(), test.carried);
        EXPECT_EQ(request.bytes(), expected.bytes);
    }
}

}  // namespace
}  // namespace kltcp
