// Opening sessions: the connection types, the connection-type word of the
// device's status, answer codes of the device, and the NetBIOS dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "directory/device_directory.h"
#include "session_fixture.h"

namespace netvan::test {
namespace {

// One row of the connection-type table: a case label, the device to open, the type passed to
// Ether_OpenConnection, and the types the device should have logged, in order. An empty list means
// the device was never asked.
struct OpenCase {
    const char* name;
    const char* device;
    std::int32_t type;
    std::vector<std::uint32_t> requested;  // connection types the device was asked for
};

// gtest calls this overload to print a parameter, so failure messages show the case label instead
// of a byte dump of the struct.
void PrintTo(const OpenCase& test, std::ostream* out) { *out << test.name; }

// Each OpenCase runs in a fresh fixture with its own simulator and registration.
class OpenTypeTest : public SessionTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTypeTest, OpensAndRecordsTheSession) {
    const OpenCase& test = GetParam();
    // Clearing the log here means typesRequested sees only what this open sent, not requests from
    // set-up.
    device(test.device).requests().clear();
    std::int32_t session = -1;
    ETHER_CONNECT_STATUS_BLOCK block;
    ASSERT_EQ(open(test.device, test.type, session, block), 0);
    ASSERT_NE(session, -1);
    // For Dev1 the log holds exactly the opened type (Type3WithWord expects {3}); Dev2 lacks the
    // connection-type word and must log nothing.
    EXPECT_EQ(typesRequested(test.device), test.requested);
    // With a request sent, the result is the device's answer code, 0; with none sent, the open
    // still returns 0 and this field is the only sign of the difference.
    if (test.requested.empty()) EXPECT_EQ(block.result, ETHER_ERR_ARG) << "no answer code: -4 stays";
    else EXPECT_EQ(block.result, 0);
    // The directory must map the new session back to its device and still pass its own consistency
    // check.
    EXPECT_EQ(deviceDirectory().deviceOf(session), test.device);
    EXPECT_TRUE(deviceDirectory().invariantHolds());
}

// Types 2 and 5 connect at the registered port, 3 and 4 at the port in the
// device's status; a device without the connection-type word is asked for none.
INSTANTIATE_TEST_SUITE_P(Types, OpenTypeTest,
                         ::testing::Values(OpenCase{"Type2WithWord", "Dev1", 2, {2}},
                                           OpenCase{"Type3WithWord", "Dev1", 3, {3}},
                                           OpenCase{"Type4WithWord", "Dev1", 4, {4}},
                                           OpenCase{"Type5WithWord", "Dev1", 5, {5}},
                                           OpenCase{"Type2WithoutWord", "Dev2", 2, {}},
                                           OpenCase{"Type3WithoutWord", "Dev2", 3, {}},
                                           OpenCase{"Type4WithoutWord", "Dev2", 4, {}},
                                           OpenCase{"Type5WithoutWord", "Dev2", 5, {}}));

// Types 1, 0, 6 and -1 lie below and above the accepted 2 to 5, one of them negative.
TEST_F(SessionTest, AnUnknownConnectionTypeOpensNothing) {
    for (const std::int32_t type : {1, 0, 6, -1}) {
        // 1234 and 77 are values the call must overwrite, so the checks below prove the refusal
        // resets both outputs.
        std::int32_t session = 1234;
        ETHER_CONNECT_STATUS_BLOCK block;
        block.result = 77;
        EXPECT_EQ(open("Dev1", type, session, block), ETHER_ERR_NOSTART) << type;
        EXPECT_EQ(session, -1);
        EXPECT_EQ(block.result, ETHER_ERR_ARG) << "the first word says: no answer code";
    }
    // None of the refused opens may leave a session behind.
    EXPECT_TRUE(deviceDirectory().sessions().empty());
}

// Each entry point refuses a missing pointer with ETHER_ERR_NULLARG, and where a session pointer
// is given it is still set to -1.
TEST_F(SessionTest, MissingArgumentsGiveMinus9) {
    std::int32_t session = 0;
    ETHER_CONNECT_STATUS_BLOCK block;
    EXPECT_EQ(Ether_OpenConnection(registration, nullptr, 2, &session, &block), ETHER_ERR_NULLARG);
    EXPECT_EQ(session, -1);
    EXPECT_EQ(Ether_OpenConnection(registration, "Dev1", 2, nullptr, &block), ETHER_ERR_NULLARG);
    EXPECT_EQ(Ether_OpenConnection(registration, "Dev1", 2, &session, nullptr), ETHER_ERR_NULLARG);
    EXPECT_EQ(Ether_Open(nullptr), ETHER_ERR_NULLARG);
    EXPECT_EQ(Ether_MonitorOpen(registration, "Dev1", nullptr), ETHER_ERR_NULLARG);
    // Starting from 5 shows that MonitorOpen writes -1 even when it refuses a null name.
    session = 5;
    EXPECT_EQ(Ether_MonitorOpen(registration, nullptr, &session), ETHER_ERR_NULLARG);
    EXPECT_EQ(session, -1);
    EXPECT_EQ(Ether_FindRack(nullptr), ETHER_ERR_NULLARG);
}

// With the user class TearDown restores (1), Ether_Open asks the device for type 2, the last
// request in its log.
TEST_F(SessionTest, EtherOpenReturnsTheSessionAndCloseForgetsIt) {
    const std::int32_t session = Ether_Open("Dev1");
    ASSERT_GT(session, 0);
    // keep hands the session to TearDown so it is hung up even if a later assertion ends the test
    // early.
    keep(session);
    EXPECT_EQ(typesRequested("Dev1").back(), 2u);
    EXPECT_EQ(deviceDirectory().deviceOf(session), "Dev1");
    EXPECT_EQ(Ether_Close(session), 0);
    // Closing removes the session's mapping through the hang-up call-back, but the device's entry
    // stays, with its session back at -1.
    EXPECT_FALSE(deviceDirectory().deviceOf(session)) << "the hang-up called back";
    ASSERT_TRUE(deviceDirectory().findEntry("Dev1"));
    EXPECT_EQ(deviceDirectory().findEntry("Dev1")->session, -1);
}

TEST_F(SessionTest, UserClass64OpensMonitorSessionsAndUnknownClassesAreIgnored) {
    // Class 64 makes Ether_Open ask for type 4. The unknown class 3 still returns 0 but leaves 64
    // in place, as the single logged request {4} shows.
    Ether_SetUserID(64);
    EXPECT_EQ(Ether_SetUserID(3), 0);  // ignored: 64 stays
    device("Dev1").requests().clear();
    const std::int32_t session = Ether_Open("Dev1");
    ASSERT_GT(session, 0);
    keep(session);
    EXPECT_EQ(typesRequested("Dev1"), std::vector<std::uint32_t>{4});
}

TEST_F(SessionTest, ADeviceAnswerCodeClosesTheSessionInEtherOpen) {
    // The device link knows a wrong password: the device refuses the response
    // and says so in the answer's first word.
    KLTCP_SetDevicePassword("Lock1", "wrong");
    // Ether_Open returns the device's answer code itself, here KLTCP_ERR_LOGIN, instead of a
    // session, and closes the session it had opened.
    const std::int32_t result = Ether_Open("Lock1");
    // The password is reset before any ASSERT can end the test, so the wrong one never reaches
    // later tests.
    KLTCP_SetDevicePassword("Lock1", nullptr);
    EXPECT_EQ(result, KLTCP_ERR_LOGIN);
    ASSERT_TRUE(deviceDirectory().findEntry("Lock1"));
    EXPECT_EQ(deviceDirectory().findEntry("Lock1")->session, -1) << "closed again";
    EXPECT_TRUE(deviceDirectory().invariantHolds());
}

TEST_F(SessionTest, ALogInWithoutAnyPasswordFailsTheOpenAndLeavesNoSession) {
    std::int32_t session = 0;
    ETHER_CONNECT_STATUS_BLOCK block;
    // With no password known at all, the open gives the log-in error and records no session.
    EXPECT_EQ(open("Lock1", 2, session, block), KLTCP_ERR_LOGIN);
    EXPECT_EQ(session, -1);
    EXPECT_TRUE(deviceDirectory().sessions().empty());
}

TEST_F(SessionTest, MonitorOpenTakesTheDevicesAnswer) {
    std::int32_t session = -1;
    EXPECT_EQ(Ether_MonitorOpen(registration, "Dev1", &session), 0);
    keep(session);
    EXPECT_NE(session, -1);
    std::int32_t other = -1;
    // MonitorOpen gives 0 both for Dev1's answer code 0 and for Dev2's missing answer code.
    EXPECT_EQ(Ether_MonitorOpen(registration, "Dev2", &other), 0) << "no answer code (-4) gives 0";
    keep(other);
    EXPECT_NE(other, -1);
    EXPECT_EQ(Ether_MonitorClose(session), 0);
    EXPECT_FALSE(deviceDirectory().deviceOf(session));
}

TEST_F(SessionTest, Protocol2RegistersButDispatchesToNetbios) {
    std::uint32_t handle = 0;
    // Protocol 2 still gets a real handle from the device link, but later calls go to NetBIOS.
    // With no adapter, Ether_Open gives the code negated, while Ether_ReadValue gives it positive.
    ASSERT_EQ(Ether_RegisterToNet("PC", 0, 2, 0, port().c_str(), &handle), 0);
    EXPECT_NE(handle, 0xFFFFFFFFu) << "registered with the device link";
    // No NetBIOS adapter: the NetBIOS call reports an invalid adapter (35).
    EXPECT_EQ(Ether_Open("Dev1"), -ETHER_NETBIOS_INVALID_ADAPTER);
    std::uint16_t value = 0;
    EXPECT_EQ(Ether_ReadValue(1, 0x100, &value), ETHER_NETBIOS_INVALID_ADAPTER);
    EXPECT_EQ(Ether_UnRegisterFromNet("PC", 2, 0, handle), 0);
    // Protocol 0 selects an adapter; there is none.
    EXPECT_EQ(Ether_RegisterToNet("PC", 0, 0, 0, nullptr, nullptr), ETHER_NETBIOS_INVALID_ADAPTER);
    // Function 1 reaches the missing adapter, while function 4 is refused as a bad argument.
    EXPECT_EQ(Ether_ControlNet(1, 1), ETHER_NETBIOS_INVALID_ADAPTER);
    EXPECT_EQ(Ether_ControlNet(1, 4), ETHER_ERR_ARG);
}

TEST_F(SessionTest, DebugMovesAtMost3650WordsPerPass) {
    const std::int32_t session = Ether_Open("Dev1");
    ASSERT_GT(session, 0);
    keep(session);
    device("Dev1").requests().clear();
    // Ether_Debug returns its pass count for a positive count (2 gives 2) and 0 for zero or a
    // negative count.
    EXPECT_EQ(Ether_Debug(session, 2, 5000), 2);
    EXPECT_EQ(Ether_Debug(session, 0, 5000), 0);
    EXPECT_EQ(Ether_Debug(session, -3, 5000), 0);
    auto& memory = device("Dev1").memory();
    int written = 0;
    // A pass writes the pattern into the 3650 consecutive words starting at 0x420120; word 3650
    // past the start must stay unwritten.
    for (std::uint32_t word = 0; word < 3650; ++word) written += memory.peek(0x420120 + word) == 0x5A5A;
    EXPECT_EQ(written, 3650);
    EXPECT_NE(memory.peek(0x420120 + 3650), 0x5A5A) << "the word after the 3650th is not written";
}

TEST_F(SessionTest, ForwardedCallsReachTheDevice) {
    const std::int32_t session = Ether_Open("Dev1");
    ASSERT_GT(session, 0);
    keep(session);
    // A value written through the session reads back unchanged, which shows both calls reach the
    // same device memory.
    EXPECT_EQ(Ether_WriteValue(session, 0x1234, 0xBEEF), 0);
    std::uint16_t value = 0;
    EXPECT_EQ(Ether_ReadValue(session, 0x1234, &value), 0);
    EXPECT_EQ(value, 0xBEEF);
    const std::uint32_t doubles[2] = {0x11112222u, 0x33334444u};
    EXPECT_EQ(Ether_WriteDWordBlock(session, 0x2000, doubles, 2), 0);
    // Doubling 0x80000000 gives 2^32, one past the largest 32-bit value, so the call refuses with
    // ETHER_ERR_RANGE instead of wrapping to 0.
    EXPECT_EQ(Ether_WriteDWordBlock(session, 0x2000, doubles, 0x80000000u), ETHER_ERR_RANGE)
        << "twice the count does not fit";
    char longName[40] = {};
    EXPECT_EQ(Ether_GetuNodyraName(session, longName), 0);
    EXPECT_EQ(Ether_GetErrorStatus(session), 0);
}

}  // namespace
}  // namespace netvan::test
