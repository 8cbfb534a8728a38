// Discovery and name registry through the exports of a loaded copy of
// libkltcp20, against simulated devices over real sockets. Runs only inside
// scripts/isolated.sh.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "loaded_device_link.h"
#include "simulated_fleet.h"

namespace kltcp::test {
namespace {

// Five devices: three answer at once, Slow delays its datagrams by 300 ms, and Quiet drops them.
// Only Dev1 has a build and a connected PC, and StatusRecordCarriesTheDeviceValues reads both
// back.
const char* const MainFleet = R"(
[device]
name = Dev1
long_name = First device
type = 24
address = 127.0.0.5
build = 40100
connected_pc = OTHERPC

[device]
name = Dev2
long_name = Second device
type = 25
address = 127.0.0.6

[device]
name = Dev3
long_name = Third device with a long name.
type = 25
address = 127.0.0.7

[device]
name = Slow
type = 25
address = 127.0.0.8
datagram_delay_ms = 300

[device]
name = Quiet
type = 25
address = 127.0.0.9
datagram_drop = yes
)";

using Found = FoundDevices;

// Each test builds its own LoadedDeviceLink, which loads a copy of the library from a new folder.
// resolverText and writeResolver act on the resolver file that link names.
class DiscoveryTest : public ::testing::Test {
  protected:
    // Skipped here, not in start(): a skip inside a helper called from a
    // test body would let the body go on.
    void SetUp() override {
        if (!inPrivateNetwork()) GTEST_SKIP() << "broadcasts only inside scripts/isolated.sh";
    }
    void start(const char* fleet) {
        std::string error;
        simulator = kvt::test::startOnFreePort(fleet, error);
        ASSERT_TRUE(simulator) << error;
        // link.error() is empty only when the copy loaded and every export was bound. Checking it
        // here keeps a load failure from turning into a call through a null pointer.
        ASSERT_EQ(link.error(), "");
        ASSERT_EQ(link.KLTCP_RegisterToNet(std::to_string(simulator->port()).c_str(), &registration), 0);
        // registered decides whether TearDown and restart unregister, so a test that failed before
        // registering unregisters nothing.
        registered = true;
    }
    void TearDown() override {
        if (registered) link.KLTCP_UnRegisterFromNet(registration);
    }
    // A later run of the program: the devices as `fleet` has them now, the
    // resolver file as the run before left it.
    void restart(const char* fleet) {
        if (registered) link.KLTCP_UnRegisterFromNet(registration);
        registered = false;
        // The old simulator goes before the new fleet starts. The resolver file is left untouched,
        // so the new run starts from what the old one wrote.
        simulator.reset();
        start(fleet);
    }
    // Reads the name field of the record that the last status call filled, up to its terminator.
    std::string recordName() const { return reinterpret_cast<const char*>(record + KLTCP_STATUS_NAME); }
    // The device side of a NetCall to `name`; empty when it fails.
    std::string peerOfCall(const char* name) {
        uint32_t connection = KLTCP_NO_CONNECTION;
        // Each call uses the registration and port of the current fleet. Any nonzero NetCall
        // result gives the empty string.
        if (link.NetCall(registration, name, std::to_string(simulator->port()).c_str(), &connection) != 0) return {};
        // 16 bytes hold the longest dotted address, 15 characters, plus its terminator.
        char peer[16] = {};
        EXPECT_EQ(link.KLTCP_GetPeerIP(connection, peer), 0);
        // Only the peer address is wanted, so the connection is dropped at once and later calls
        // start fresh.
        link.NetHangup(connection);
        return peer;
    }

    Found search(int mode) { return searchDevices(link, registration, mode); }

    struct Conflict {
        // 99 is no kind the tests expect, so a call that leaves kind unset fails every kind check.
        // The tests expect 0 for no conflict, 1 for two names at one address, and 2 for one name
        // at two addresses.
        uint32_t kind = 99;
        std::string newName, newAddress, knownName, knownAddress;
    };
    Conflict conflict() {
        // 17 bytes hold a 16-character name and 16 hold a dotted address, each with its
        // terminator.
        char names[2][17] = {}, addresses[2][16] = {};
        Conflict c;
        EXPECT_EQ(link.KLTCP_GetIPConflictInfo(&c.kind, names[0], addresses[0], names[1], addresses[1]), 0);
        c.newName = names[0];
        c.newAddress = addresses[0];
        c.knownName = names[1];
        c.knownAddress = addresses[1];
        return c;
    }

    // By default 2 attempts of 300 ms each. Slow's 300 ms delay and Quiet's silence are measured
    // against these.
    int32_t status(const char* name, KLTCP_RESOLVE_INFO* info = nullptr, uint32_t attempts = 2,
                   uint32_t timeoutMs = 300) {
        return link.KLTCP_GetStatus(registration, name, record, attempts, timeoutMs, info);
    }

    std::string resolverText() const {
        std::ifstream in(link.resolverFile(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void writeResolver(const std::string& text) const {
        // trunc makes writeResolver("") leave an empty file.
        std::ofstream(link.resolverFile(), std::ios::binary | std::ios::trunc) << text;
    }

    LoadedDeviceLink link;
    std::unique_ptr<kvt::devsim::Simulator> simulator;
    uint32_t registration = 0;
    bool registered = false;
    unsigned char record[KLTCP_STATUS_RECORD_SIZE] = {};
};

TEST_F(DiscoveryTest, OneSearchListsEveryAnsweringDeviceWithItsNames) {
    start(MainFleet);
    const Found expected = {{"Dev1", "First device"},
                            {"Dev2", "Second device"},
                            {"Dev3", "Third device with a long name."},
                            {"Slow", "Slow"}};
    // Quiet drops its datagrams and is missing. Slow has no long_name and is listed with its name
    // in both places, so its 300 ms delay is still inside the search.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "confirmed to each device" : "confirmed by broadcast");
        EXPECT_EQ(search(mode), expected);
        // Kind 0 means this search found no conflict.
        EXPECT_EQ(conflict().kind, 0u);
    }
}

TEST_F(DiscoveryTest, OneNameAtTwoAddressesIsListedOnceAndReported) {
    start(R"(
[device]
name = Twin1
type = 24
address = 127.0.0.5
announce_name = Twin

[device]
name = Twin2
type = 24
address = 127.0.0.6
announce_name = Twin

[device]
name = Echo
type = 24
address = 127.0.0.7
announce_also = Echo
)");
    // Echo answers every pass twice under its one name: it is listed once.
    EXPECT_EQ(search(0), (Found{{"Twin", "Twin1"}, {"Echo", "Echo"}}));
    // Twin1 and Twin2 both announce Twin, so one entry with long name Twin1 is kept and kind 2 is
    // reported. Which address counts as new is not fixed, so the two addresses are compared as a
    // set.
    const Conflict c = conflict();
    EXPECT_EQ(c.kind, 2u);
    EXPECT_EQ(c.newName, "Twin");
    EXPECT_EQ(c.knownName, "Twin");
    EXPECT_EQ((std::set<std::string>{c.newAddress, c.knownAddress}),
              (std::set<std::string>{"127.0.0.5", "127.0.0.6"}));
}

TEST_F(DiscoveryTest, TwoNamesAtOneAddressAreReported) {
    start(R"(
[device]
name = Dev3
type = 24
address = 127.0.0.7
announce_also = Ghost
)");
    // Dev3 also announces Ghost from the same address. Only Dev3 is listed, and Ghost is reported
    // as the new name of kind 1.
    EXPECT_EQ(search(1), (Found{{"Dev3", "Dev3"}}));
    const Conflict c = conflict();
    EXPECT_EQ(c.kind, 1u);
    EXPECT_EQ(c.newName, "Ghost");
    EXPECT_EQ(c.newAddress, "127.0.0.7");
    EXPECT_EQ(c.knownName, "Dev3");
    EXPECT_EQ(c.knownAddress, "127.0.0.7");
}

TEST_F(DiscoveryTest, StatusReportsHowTheAddressWasFoundAndKeepsItInTheResolverFile) {
    start(MainFleet);
    // fileBefore is written before the query, and fileAfter is the whole resolver file expected
    // after it. source tells how the address was found.
    struct Case {
        const char* what;
        std::string fileBefore;
        const char* name;
        uint32_t source;
        const char* address;
        std::string fileAfter;
    } const cases[] = {
        {"address text", "", "127.0.0.5", KLTCP_RESOLVED_ADDRESS_TEXT, "127.0.0.5",
         "[Dev1]\r\nalias=127.0.0.5\r\nlastknownip=127.0.0.5\r\n\r\n"},
        {"last known address", "[Dev1]\r\nalias=nosuch-host\r\nlastknownip=127.0.0.5\r\n", "Dev1",
         KLTCP_RESOLVED_LAST_KNOWN, "127.0.0.5", "[Dev1]\r\nalias=nosuch-host\r\nlastknownip=127.0.0.5\r\n"},
        {"alias that is an address", "[Dev1]\r\nalias=127.0.0.5\r\n", "Dev1", KLTCP_RESOLVED_ALIAS_ADDRESS,
         "127.0.0.5", "[Dev1]\r\nalias=127.0.0.5\r\nlastknownip=127.0.0.5\r\n\r\n"},
        // "127.5" is no dotted address of four parts, but the host-name lookup reads it as 127.0.0.5.
        {"alias resolved as host name", "[Dev1]\r\nalias=127.5\r\n", "Dev1", KLTCP_RESOLVED_ALIAS_HOST,
         "127.0.0.5", "[Dev1]\r\nalias=127.5\r\nlastknownip=127.0.0.5\r\n\r\n"},
        {"name resolved as host name", "", "127.6", KLTCP_RESOLVED_NAME_HOST, "127.0.0.6",
         "[Dev2]\r\nalias=127.6\r\nlastknownip=127.0.0.6\r\n\r\n"},
        {"administrative broadcast", "", "dev3 and more words", KLTCP_RESOLVED_ADMIN_BROADCAST, "127.0.0.7",
         ""},
        {"stale last known address", "[Dev2]\r\nalias=nosuch-host\r\nlastknownip=127.0.0.99\r\n", "Dev2",
         KLTCP_RESOLVED_ADMIN_BROADCAST, "127.0.0.6",
         "[Dev2]\r\nalias=nosuch-host\r\nlastknownip=127.0.0.6\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeResolver(c.fileBefore);
        KLTCP_RESOLVE_INFO info;
        // The 0x55 fill makes any field the call leaves unset show up. The reserved fields must
        // come back 0 and answered must come back 1.
        std::memset(&info, 0x55, sizeof info);
        ASSERT_EQ(status(c.name, &info), 0);
        EXPECT_EQ(info.source, c.source);
        EXPECT_STREQ(info.address, c.address);
        EXPECT_EQ(info.answered, 1);
        EXPECT_EQ(info.port, simulator->port());
        EXPECT_EQ(info.reserved1, 0);
        EXPECT_EQ(info.reserved2, 0);
        EXPECT_EQ(resolverText(), c.fileAfter);
    }
}

TEST_F(DiscoveryTest, AStaleLastKnownAddressOfANameNobodyAnswersIsDeleted) {
    start(MainFleet);
    writeResolver("[Gone]\r\nalias=nosuch-host\r\nlastknownip=127.0.0.99\r\n");
    KLTCP_RESOLVE_INFO info;
    std::memset(&info, 0x55, sizeof info);
    // Nobody answers as Gone, so the lookup fails with source 0 and an empty address. The stale
    // lastknownip line is removed while the alias stays.
    EXPECT_EQ(status("Gone", &info), KLTCP_ERR_UNRESOLVED);
    EXPECT_EQ(info.source, 0u);
    EXPECT_EQ(info.address[0], '\0');
    EXPECT_EQ(resolverText(), "[Gone]\r\nalias=nosuch-host\r\n\r\n");
}

TEST_F(DiscoveryTest, StatusRecordCarriesTheDeviceValues) {
    start(MainFleet);
    // Checks the status record fields against the MainFleet values: name, connected PC with its
    // flag, and type 24.
    ASSERT_EQ(status("Dev1"), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(record + KLTCP_STATUS_NAME), "Dev1");
    EXPECT_STREQ(reinterpret_cast<char*>(record + KLTCP_STATUS_CONNECTED_PC), "OTHERPC");
    EXPECT_EQ(record[KLTCP_STATUS_CONNECTED_FLAG], 1);
    EXPECT_EQ(record[KLTCP_STATUS_DEVICE_TYPE], 24);

    uint32_t version = 0;
    EXPECT_EQ(link.KLTCP_GetSoftVersion(registration, "Dev1", &version), 0);
    EXPECT_EQ(version, 40100u);
    char pc[17] = "x";
    EXPECT_EQ(link.KLTCP_GetConnectedPCName(registration, "127.0.0.5", pc), 0);
    EXPECT_STREQ(pc, "OTHERPC");
    EXPECT_EQ(link.KLTCP_GetConnectedPCName(registration, "Dev2", pc), 0);
    EXPECT_STREQ(pc, "");
    EXPECT_EQ(link.KLTCP_FindRack(registration, "Dev2"), 0);
    EXPECT_EQ(link.KLTCP_FindRack(registration, "127.0.0.9"), KLTCP_ERR_NORACK);  // the silent device

    unsigned char admin[KLTCP_ADMIN_RECORD_SIZE] = {};
    // The name is given as DEV2, yet the record holds Dev2. The address field is compared as
    // addressNet gives it.
    ASSERT_EQ(link.KLTCP_AdminGetStatus(registration, "DEV2", admin, 2, 300), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(admin + KLTCP_ADMIN_NAME), "Dev2");
    uint32_t from = 0;
    std::memcpy(&from, admin + KLTCP_ADMIN_ADDRESS, 4);
    EXPECT_EQ(from, addressNet("127.0.0.6"));
    EXPECT_EQ(link.KLTCP_AdminGetStatus(registration, "Quiet", admin, 2, 300), KLTCP_ERR_TIMEOUT);
}

TEST_F(DiscoveryTest, SlowAndSilentDevicesTimeOut) {
    start(MainFleet);
    // Quiet never answers. Slow's 300 ms delay loses to one 100 ms attempt and is within one 2000
    // ms attempt.
    EXPECT_EQ(status("127.0.0.9"), KLTCP_ERR_TIMEOUT);
    EXPECT_EQ(status("127.0.0.8", nullptr, 1, 100), KLTCP_ERR_TIMEOUT);
    EXPECT_EQ(status("127.0.0.8", nullptr, 1, 2000), 0);
}

TEST_F(DiscoveryTest, StatusArgumentLimits) {
    start(MainFleet);
    // 60001 ms and 21 attempts are rejected while 20 attempts pass. A null name and a name with a
    // leading space are rejected as arguments.
    EXPECT_EQ(status("127.0.0.5", nullptr, 1, 60001), KLTCP_ERR_ARG);
    EXPECT_EQ(status("127.0.0.5", nullptr, 21, 3000), KLTCP_ERR_ARG);
    EXPECT_EQ(status("127.0.0.5", nullptr, 20, 3000), 0);
    EXPECT_EQ(status(nullptr), KLTCP_ERR_ARG);
    EXPECT_EQ(status(" Dev1"), KLTCP_ERR_ARG);
}

TEST_F(DiscoveryTest, AfterResolverDataIsHandedInTheFileIsNoLongerChanged) {
    start(MainFleet);
    ASSERT_EQ(status("127.0.0.5"), 0);
    const std::string before = resolverText();
    ASSERT_NE(before, "");

    // From here on the library works on resolver data held in memory. The section handed in for
    // Dev2 is what finds it by alias, and later queries and DeleteDevice leave the file as before.
    link.KLTCP_AddIPResolverData("Dev2", "[Dev2]\r\nalias=127.0.0.6\r\n");
    KLTCP_RESOLVE_INFO info;
    ASSERT_EQ(status("Dev2", &info), 0);
    EXPECT_EQ(info.source, static_cast<uint32_t>(KLTCP_RESOLVED_ALIAS_ADDRESS));
    ASSERT_EQ(status("127.0.0.7"), 0);
    EXPECT_EQ(link.KLTCP_DeleteDevice("Dev1"), 0);
    EXPECT_EQ(resolverText(), before);

    char text[100];
    // GetIPResolverData returns sections from memory: Dev3 as learnt after the hand-in, and Dev2
    // with its lastknownip added. Dev1 gives an empty text with status 0. A 10-byte buffer gives
    // KLTCP_ERR_BUFSIZE and an empty string, and an empty name gives KLTCP_ERR_RANGE.
    EXPECT_EQ(link.KLTCP_GetIPResolverData("Dev3", text, sizeof text), 0);
    EXPECT_STREQ(text, "[Dev3]\r\nalias=127.0.0.7\r\nlastknownip=127.0.0.7\r\n");
    EXPECT_EQ(link.KLTCP_GetIPResolverData("Dev2", text, sizeof text), 0);
    EXPECT_STREQ(text, "[Dev2]\r\nalias=127.0.0.6\r\nlastknownip=127.0.0.6\r\n");
    EXPECT_EQ(link.KLTCP_GetIPResolverData("Dev3", text, 10), KLTCP_ERR_BUFSIZE);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(link.KLTCP_GetIPResolverData("Dev1", text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(link.KLTCP_GetIPResolverData("", text, sizeof text), KLTCP_ERR_RANGE);
}

TEST_F(DiscoveryTest, DeleteDeviceRemovesItsSection) {
    start(MainFleet);
    ASSERT_EQ(status("127.0.0.5"), 0);
    ASSERT_EQ(status("127.0.0.6"), 0);
    EXPECT_EQ(link.KLTCP_DeleteDevice("Dev1"), 0);
    // Both queries wrote a section, and only Dev1's is gone.
    EXPECT_EQ(resolverText(), "[Dev2]\r\nalias=127.0.0.6\r\nlastknownip=127.0.0.6\r\n\r\n");
}

// Two devices that changed places between two runs: the first asked for one
// of them by its address, so the resolver file remembers that address for its
// name. A query by name must reach the device that carries the name (and the
// file then remembers its new address), not the one now at the old address.
const char* const BeforeSwap = R"(
[device]
name = Dev1
type = 24
address = 127.0.0.5

[device]
name = Dev2
type = 25
address = 127.0.0.6
)";
const char* const AfterSwap = R"(
[device]
name = Dev1
type = 24
address = 127.0.0.6

[device]
name = Dev2
type = 25
address = 127.0.0.5
)";

TEST_F(DiscoveryTest, DevicesThatSwappedAddressesAreToldApartByName) {
    start(BeforeSwap);
    ASSERT_EQ(status("127.0.0.5"), 0);
    ASSERT_EQ(recordName(), "Dev1");
    ASSERT_EQ(resolverText(), "[Dev1]\r\nalias=127.0.0.5\r\nlastknownip=127.0.0.5\r\n\r\n");

    restart(AfterSwap);
    KLTCP_RESOLVE_INFO info{};
    ASSERT_EQ(status("Dev1", &info), 0);
    EXPECT_EQ(recordName(), "Dev1");
    EXPECT_STREQ(info.address, "127.0.0.6");
    EXPECT_EQ(info.source, static_cast<uint32_t>(KLTCP_RESOLVED_ADMIN_BROADCAST));
    EXPECT_EQ(resolverText(), "[Dev1]\r\nalias=127.0.0.5\r\nlastknownip=127.0.0.6\r\n\r\n");
    // The connection of the program that asked goes to the same device.
    EXPECT_EQ(peerOfCall("Dev1"), "127.0.0.6");
    // The device now at the old address is still reached by its own name.
    ASSERT_EQ(status("Dev2", &info), 0);
    EXPECT_EQ(recordName(), "Dev2");
    EXPECT_STREQ(info.address, "127.0.0.5");
}

// The same swap, with a program that calls the device by name without asking
// for its status first: the call checks the name of what answers at the
// remembered address and connects to the device that carries the name.
TEST_F(DiscoveryTest, ACallByNameAfterASwapReachesTheNamedDevice) {
    start(BeforeSwap);
    ASSERT_EQ(status("127.0.0.5"), 0);
    restart(AfterSwap);
    // The call alone rewrites lastknownip to the address of the device that carries the name.
    EXPECT_EQ(peerOfCall("Dev1"), "127.0.0.6");
    EXPECT_EQ(resolverText(), "[Dev1]\r\nalias=127.0.0.5\r\nlastknownip=127.0.0.6\r\n\r\n");
    // The next call goes straight to the address it learnt.
    EXPECT_EQ(peerOfCall("Dev1"), "127.0.0.6");
    EXPECT_EQ(peerOfCall("Dev2"), "127.0.0.5");
}

TEST_F(DiscoveryTest, ARenamedDeviceIsStillFoundByItsOldNameThroughItsRememberedAddress) {
    start(R"(
[device]
name = NewName
type = 24
address = 127.0.0.5

[device]
name = Other
type = 25
address = 127.0.0.6
)");
    struct Case {
        const char* what;
        const char* file;
        uint32_t source;
    } const cases[] = {
        {"last known address", "[OldName]\r\nalias=nosuch-host\r\nlastknownip=127.0.0.5\r\n",
         KLTCP_RESOLVED_LAST_KNOWN},
        {"alias that is an address", "[OldName]\r\nalias=127.0.0.5\r\n", KLTCP_RESOLVED_ALIAS_ADDRESS},
    };
    // Each row writes the file again before the status query, so the query starts from the same
    // text as the call before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A call without a status query first: no device carries the old
        // name, so the remembered address is taken after all.
        writeResolver(c.file);
        EXPECT_EQ(peerOfCall("OldName"), "127.0.0.5");
        writeResolver(c.file);
        KLTCP_RESOLVE_INFO info{};
        ASSERT_EQ(status("OldName", &info), 0);
        // The record carries the name the device has now, though it was asked for by its old name.
        EXPECT_EQ(recordName(), "NewName");
        EXPECT_STREQ(info.address, "127.0.0.5");
        EXPECT_EQ(info.source, c.source);
        EXPECT_EQ(peerOfCall("OldName"), "127.0.0.5");
    }
}

}  // namespace
}  // namespace kltcp::test
