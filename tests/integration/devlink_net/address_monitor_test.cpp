// The address monitor: an address added to the namespace while a registration
// exists reaches the address list and gets a socket of the registration,
// without registering again; its removal is noticed as well.
#include <gtest/gtest.h>
#include <kltcp20.h>

#include <cstdlib>

#include "test_network.h"

namespace kltcp::test {
namespace {

constexpr std::uint32_t NoHandle = 0xFFFFFFFFu;

// On loopback: a socket bound to an address sends its limited broadcasts out
// of that address's interface, and only loopback brings them back to the
// test's own socket. Run only inside the private namespace.
constexpr const char* AddAddress = "ip addr add 10.123.0.1/24 dev lo >/dev/null 2>&1";
constexpr const char* RemoveAddress = "ip addr del 10.123.0.1/24 dev lo >/dev/null 2>&1";

class AddressMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KVT_REQUIRE_ISOLATED();
        std::system(RemoveAddress);  // left over from an interrupted run
        ASSERT_EQ(KLTCP_RegisterToNet(devices.portText().c_str(), &handle), KLTCP_OK);
    }
    void TearDown() override {
        if (!inPrivateNetwork()) return;
        std::system(RemoveAddress);
        if (handle != NoHandle) KLTCP_UnRegisterFromNet(handle);
    }

    // Broadcasts once and collects for a short while the copies that arrive:
    // true when one came from `fromNet`; its source port goes to *port.
    bool broadcastArrivesFrom(std::uint32_t fromNet, std::uint16_t* port) {
        if (NetSendDatagram(handle, "probe", 5) != KLTCP_OK) return false;
        while (auto datagram = devices.receive(200)) {
            if (datagram->fromNet == fromNet) {
                *port = datagram->fromPort;
                return true;
            }
        }
        return false;
    }

    TestUdpSocket devices;
    std::uint32_t handle = NoHandle;
};

TEST_F(AddressMonitorTest, NewAddressGetsASocketOfTheRunningRegistration) {
    const std::uint32_t added = addressNet(10, 123, 0, 1);
    std::uint16_t loopbackPort = 0;
    ASSERT_TRUE(eventually([&] { return broadcastArrivesFrom(addressNet(127, 0, 0, 1), &loopbackPort); }));
    EXPECT_EQ(KLTCP_IsPCIPAddress(added), 0);

    ASSERT_EQ(std::system(AddAddress), 0);
    EXPECT_TRUE(eventually([&] { return KLTCP_IsPCIPAddress(added) == 1; }));
    std::uint16_t addedPort = 0;
    EXPECT_TRUE(eventually([&] { return broadcastArrivesFrom(added, &addedPort); }));
    EXPECT_EQ(addedPort, loopbackPort) << "the registration keeps its local port";

    ASSERT_EQ(std::system(RemoveAddress), 0);
    EXPECT_TRUE(eventually([&] { return KLTCP_IsPCIPAddress(added) == 0; }));
}

}  // namespace
}  // namespace kltcp::test
