// The connection type request with the device's log-in, through
// libkltcp20 against a simulated device that demands it: the password known
// for the connection's name decides, and neither the password nor anything
// but its response travels.
#include <gtest/gtest.h>
#include <kltcp20.h>

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <string>

#include "kvt/common/password_digest.h"
#include "kvt/devsim/device.h"
#include "session_device.h"
#include "wire_bytes.h"

namespace kltcp::test {
namespace {

using kltcp::testing::frame;

constexpr std::uint32_t Type = 2;

std::string textOf(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

struct LogInCase {
    const char* name;
    std::optional<std::string> password;  // for the connection's name
    kvt::devsim::ChallengeStyle style;
    std::int32_t status;
    std::int32_t deviceResult;  // in the caller's answer
    std::uint32_t logins;       // responses the device accepted
};

void PrintTo(const LogInCase& test, std::ostream* out) {
    *out << test.name;
}

class LogInTest : public SessionTest, public ::testing::WithParamInterface<LogInCase> {};

TEST_P(LogInTest, ThePasswordOfTheConnectionsNameDecides) {
    const LogInCase& test = GetParam();
    if (test.password) setPassword(LockedAddress, test.password->c_str());
    session->set_challenge_style(locked(), test.style);
    const std::uint32_t connection = connect(LockedAddress);
    KLTCP_CONNECTION_TYPE_ANSWER answer{};
    EXPECT_EQ(KLTCP_SetConnectionType(connection, &answer, Type, "client"), test.status);
    EXPECT_EQ(answer.result, test.deviceResult);
    EXPECT_EQ(session->record(locked()).logins, test.logins);
    for (const auto& request : received(locked())) {
        for (const std::string& secret :
             {std::string(DevicePassword), test.password.value_or(DevicePassword)}) {
            EXPECT_EQ(textOf(request).find(secret), std::string::npos) << "a password never travels";
        }
    }
}

const std::string TooLong(34, 'p');

// What the network access library hands the device link for a password (and
// restores for a remembered one): the password's digest.
std::string digestOf(const char* password) {
    const kvt::PasswordDigestPtr digest = kvt::makePasswordDigest();
    std::array<char, kvt::kDigestOutSize> out{};
    if (!digest || !digest->digest(password, out.data(), out.size())) return {};
    return out.data();
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, LogInTest,
    ::testing::Values(LogInCase{"RightPassword", DevicePassword, {}, KLTCP_OK, KLTCP_OK, 1},
                      LogInCase{"DigestOfTheRightPassword", digestOf(DevicePassword), {}, KLTCP_OK, KLTCP_OK, 1},
                      LogInCase{"DigestOfAWrongPassword", digestOf("hall-4"), {}, KLTCP_OK, KLTCP_ERR_LOGIN, 0},
                      // The device's own answer to a wrong response is the caller's to read.
                      LogInCase{"WrongPassword", "hall-4", {}, KLTCP_OK, KLTCP_ERR_LOGIN, 0},
                      LogInCase{"NoPassword", std::nullopt, {}, KLTCP_ERR_LOGIN, KLTCP_ERR_LOGIN, 0},
                      LogInCase{"ChallengeOfVersion2",
                                DevicePassword,
                                {.version = 2},
                                KLTCP_ERR_CHALLENGEVER,
                                KLTCP_ERR_LOGIN,
                                0},
                      // A one-digit length and a header after other text: the challenge is
                      // what follows the header's second colon.
                      LogInCase{"ShortChallengeAfterText",
                                DevicePassword,
                                {.lead = "Log in first. ", .fixed = "abcde"},
                                KLTCP_OK,
                                KLTCP_OK,
                                1},
                      LogInCase{
                          "PasswordOf34Characters", TooLong, {}, KLTCP_ERR_TOOLONG, KLTCP_ERR_LOGIN, 0}),
    [](const auto& param) { return param.param.name; });

TEST_F(SessionTest, TheReplyCarriesTheResponseAndTheCallersText) {
    setPassword(LockedAddress, DevicePassword);
    const std::uint32_t connection = connect(LockedAddress);
    locked().requests().clear();
    KLTCP_CONNECTION_TYPE_ANSWER answer{};
    ASSERT_EQ(KLTCP_SetConnectionType(connection, &answer, Type, "client"), KLTCP_OK);
    EXPECT_EQ(answer.result, KLTCP_OK);
    EXPECT_EQ(answer.value, Type);

    const auto requests = received(locked());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], (frame(71, 19, Type).u32(7).text("client", 7).bytes));
    // "ChallengeV1:32:", 32 lowercase hexadecimal characters, the caller's text.
    const std::string reply = textOf(requests[1]).substr(12);
    EXPECT_EQ(requests[1], (frame(71, 12 + 54, Type).u32(54).text(reply.c_str(), 54).bytes));
    ASSERT_EQ(reply.size(), 54u);
    EXPECT_EQ(reply.substr(0, 15), "ChallengeV1:32:");
    EXPECT_TRUE(std::all_of(reply.begin() + 15, reply.begin() + 47, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    })) << reply;
    EXPECT_EQ(reply.substr(47), std::string("client") + '\0');
}

TEST_F(SessionTest, APasswordSetAndThenSetEmptyIsGone) {
    setPassword(LockedAddress, DevicePassword);
    KLTCP_SetDevicePassword(LockedAddress, "");
    const std::uint32_t connection = connect(LockedAddress);
    KLTCP_CONNECTION_TYPE_ANSWER answer{};
    EXPECT_EQ(KLTCP_SetConnectionType(connection, &answer, Type, nullptr), KLTCP_ERR_LOGIN);
    EXPECT_EQ(session->record(locked()).logins, 0u);
}

TEST_F(SessionTest, AChangedPasswordAppliesToTheConnectionAlreadyOpen) {
    setPassword(LockedAddress, "old");
    const std::uint32_t connection = connect(LockedAddress);
    setPassword(LockedAddress, DevicePassword);
    KLTCP_CONNECTION_TYPE_ANSWER answer{};
    EXPECT_EQ(KLTCP_SetConnectionType(connection, &answer, Type, nullptr), KLTCP_OK);
    EXPECT_EQ(answer.result, KLTCP_OK);
}

// Connection handles of closed connections are not handed out again, and the
// password table forgets a connection when it closes: a device that gets the
// next connection never sees a response made from another device's password,
// and a late second hang-up of the old handle leaves the new connection alone.
TEST_F(SessionTest, APasswordNeverReachesTheDeviceOfALaterConnection) {
    setPassword(LockedAddress, DevicePassword);
    const std::uint32_t first = connect(LockedAddress);
    KLTCP_CONNECTION_TYPE_ANSWER answer{};
    ASSERT_EQ(KLTCP_SetConnectionType(first, &answer, Type, nullptr), KLTCP_OK);
    ASSERT_EQ(KLTCP_Hangup(first), KLTCP_OK);

    const std::uint32_t second = connect(SecondLockedAddress);
    EXPECT_NE(second, first);
    EXPECT_EQ(NetHangup(first), KLTCP_OK) << "a stale handle closes nothing";
    secondLocked().requests().clear();
    // The transfer works (the connection is open) and no password is known for it.
    EXPECT_EQ(KLTCP_SetConnectionType(second, &answer, Type, nullptr), KLTCP_ERR_LOGIN);
    EXPECT_EQ(session->record(secondLocked()).logins, 0u);
    EXPECT_EQ(received(secondLocked()).size(), 1u) << "no response was sent";
}

TEST_F(SessionTest, ADeviceWithoutPasswordAcceptsAtOnce) {
    const std::uint32_t connection = connect(OpenAddress);
    open().requests().clear();
    KLTCP_CONNECTION_TYPE_ANSWER answer{};
    ASSERT_EQ(KLTCP_SetConnectionType(connection, &answer, 4, nullptr), KLTCP_OK);
    EXPECT_EQ(answer.result, KLTCP_OK);
    EXPECT_EQ(answer.value, 4u);
    EXPECT_EQ(received(open()), (std::vector<std::vector<std::uint8_t>>{frame(71, 12, 4).u32(0).bytes}));
    EXPECT_EQ(session->record(open()).accepted_types, (std::vector<std::uint32_t>{4}));
}

TEST_F(SessionTest, AConnectionTypeAnswerTextAbove512ClosesTheConnection) {
    session->set_answers(open(), {.connection_text = std::string(600, 'x')});
    const std::uint32_t connection = connect(OpenAddress);
    KLTCP_CONNECTION_TYPE_ANSWER answer{};
    EXPECT_EQ(KLTCP_SetConnectionType(connection, &answer, 4, nullptr), KLTCP_ERR_RANGE);
    EXPECT_TRUE(closed(connection));
}

TEST_F(SessionTest, AMissingAnswerRecordSendsNothing) {
    const std::uint32_t connection = connect(OpenAddress);
    open().requests().clear();
    EXPECT_EQ(KLTCP_SetConnectionType(connection, nullptr, 4, nullptr), KLTCP_ERR_NULLARG);
    EXPECT_TRUE(received(open()).empty());
}

}  // namespace
}  // namespace kltcp::test
