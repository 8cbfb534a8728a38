// Ether_RequestChallenge against simulated devices: how many calls the
// exchange makes and what they carry, the device's answer for a wrong
// password, and the bound on rounds against a device that never stops.
#include <gtest/gtest.h>
#include <netvan20.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kvt/devsim/device.h"
#include "xmlrpc_device.h"

namespace netvan::test {
namespace {

struct ChallengeCase {
    const char* name;
    const char* device;
    const char* address;
    std::string password;
    std::int32_t result;
    std::size_t calls;
};

void PrintTo(const ChallengeCase& test, std::ostream* out) {
    *out << test.name;
}

class RequestChallengeTest : public XmlRpcDeviceTest, public ::testing::WithParamInterface<ChallengeCase> {};

TEST_P(RequestChallengeTest, CallsUntilTheDeviceDecides) {
    const ChallengeCase& test = GetParam();
    EXPECT_EQ(Ether_RequestChallenge(session(test.address), test.password.c_str(), "maintenance"), test.result);
    const auto calls = service->calls(device(test.device));
    ASSERT_EQ(calls.size(), test.calls);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].method, "RequestChallenge");
        ASSERT_TRUE(calls[i].params.containsMember("Context"));
        EXPECT_EQ(calls[i].params.asStruct().at("Context").asString(), "maintenance");
        // The first call asks; every later one carries the response (never the password).
        EXPECT_EQ(calls[i].params.containsMember("Challenge"), i > 0) << "call " << i;
        EXPECT_EQ(calls[i].body.find(test.password), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RequestChallengeTest,
    ::testing::Values(ChallengeCase{"NoChallengeDemanded", "Xml1", PlainAddress, "any", 0, 1},
                      ChallengeCase{"RightPassword", "Lock1", LockedAddress, LockedPassword, 0, 2},
                      ChallengeCase{"WrongPassword", "Lock1", LockedAddress, "bay-8", -3294, 2},
                      // A device that never stops demanding is left after 16 calls.
                      ChallengeCase{"DemandsForEver", "Loop1", EndlessAddress, LockedPassword, -4309, 16},
                      // A password the digest cannot take: nothing is sent after the demand.
                      ChallengeCase{"PasswordTooLong", "Lock1", LockedAddress, std::string(129, 'p'), -6, 1}));

TEST_F(XmlRpcDeviceTest, RequestChallengeWithoutTextsSendsNothing) {
    const std::int32_t connection = session(LockedAddress);
    EXPECT_EQ(Ether_RequestChallenge(connection, nullptr, "c"), -9);
    EXPECT_EQ(Ether_RequestChallenge(connection, "p", nullptr), -9);
    EXPECT_TRUE(service->calls(locked()).empty());
}

}  // namespace
}  // namespace netvan::test

namespace netvan::test {
namespace {

TEST(ChallengeResponse, ArgumentsAreCheckedBeforeAnything) {
    char response[32];
    std::memset(response, 'x', sizeof response);
    EXPECT_EQ(Ether_GetChallengeResponse("Dev1", "challenge", response, sizeof response), -6);
    EXPECT_EQ(std::string(response, sizeof response), std::string(32, 'x')) << "the buffer stays untouched";
    char big[33];
    EXPECT_EQ(Ether_GetChallengeResponse(nullptr, "challenge", big, sizeof big), -6);
    EXPECT_EQ(Ether_GetChallengeResponse("Dev1", nullptr, big, sizeof big), -6);
    EXPECT_EQ(Ether_GetChallengeResponse("Dev1", "challenge", nullptr, sizeof big), -6);
    EXPECT_EQ(Ether_SetDevicePassword(nullptr, "pw", 0), -6);
    EXPECT_EQ(Ether_SetDevicePassword("Dev1", nullptr, 0), -6);
}

}  // namespace
}  // namespace netvan::test
