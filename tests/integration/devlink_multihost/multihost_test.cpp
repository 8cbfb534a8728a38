// The device link across network hosts: the PC (this process) on a bridge with
// a private address, devices in namespaces of their own behind veth pairs.
// Search and status reach them across the link, and an address added to the
// PC's interface while a registration exists gets a socket of that
// registration: a device on the new network answers without registering
// again. Runs only inside scripts/isolated.sh (root in a private namespace).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device_host.h"
#include "loaded_device_link.h"
#include "test_network.h"

#include <kvt/platform.h>

namespace kltcp::test {
namespace {

constexpr const char* Bridge = "kvtpc0";
constexpr const char* AddedAddress = "10.77.1.1/24";

struct HostPlan {
    const char* bridgePort;
    std::vector<std::string> addresses;
    const char* fleet;
};

// Two hosts on the PC's network 10.77.0.0/24 and one on 10.77.1.0/24, which the
// PC has no address in until a test adds one: that host cannot answer before.
const HostPlan Hosts[] = {
    {"kvtport0", {"10.77.0.2/24", "10.77.0.3/24"}, R"(
[device]
name = Dev1
long_name = First device across the link
type = 24
address = 10.77.0.2
build = 40100

[device]
name = Dev2
long_name = Second device
type = 25
address = 10.77.0.3
)"},
    {"kvtport1", {"10.77.0.4/24"}, R"(
[device]
name = Dev3
long_name = Device of the second host
type = 25
address = 10.77.0.4
)"},
    {"kvtport2", {"10.77.1.2/24"}, R"(
[device]
name = Far
long_name = Device on the second network
type = 23
address = 10.77.1.2
)"},
};

using Found = FoundDevices;

const Found NearDevices = {{"Dev1", "First device across the link"},
                           {"Dev2", "Second device"},
                           {"Dev3", "Device of the second host"}};

class MultiHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KVT_REQUIRE_ISOLATED();
        removeLinks();  // left over from an interrupted run
        ASSERT_EQ(link.error(), "");
        bindAddressCheck();
        ASSERT_TRUE(makeBridge(Bridge, "10.77.0.1/24"));

        // A port that is free here; the devices use the same one in their namespaces.
        const std::uint16_t port = TestUdpSocket().port();
        ASSERT_NE(port, 0);
        for (const HostPlan& plan : Hosts) {
            auto host = std::make_unique<DeviceHost>(plan.bridgePort, plan.addresses);
            std::string error;
            ASSERT_TRUE(host->start(plan.fleet, port, Bridge, error)) << plan.bridgePort << ": " << error;
            hosts.push_back(std::move(host));
        }
        ASSERT_EQ(link.KLTCP_RegisterToNet(std::to_string(port).c_str(), &registration), 0);
        registered = true;
    }
    void TearDown() override {
        if (registered) link.KLTCP_UnRegisterFromNet(registration);
        hosts.clear();  // each host stops its simulator (SIGTERM, reaped) and removes its pair
        if (inPrivateNetwork()) removeLinks();
    }

    static void removeLinks() {
        for (const HostPlan& plan : Hosts) runQuietly(std::string("ip link del ") + plan.bridgePort);
        runQuietly(std::string("ip link del ") + Bridge);
    }

    // The loaded copy lists only the discovery exports; the address check comes
    // from the same copy (loading its path again hands back the same library).
    void bindAddressCheck() {
        const auto path = std::filesystem::path(link.resolverFile()).parent_path() / "libkltcp20.so";
        void* library = kvt_library_load(path.c_str());
        ASSERT_NE(library, nullptr);
        isPCAddress =
            reinterpret_cast<decltype(isPCAddress)>(kvt_library_symbol(library, "KLTCP_IsPCIPAddress"));
        ASSERT_NE(isPCAddress, nullptr);
    }

    Found search(int mode) { return searchDevices(link, registration, mode); }

    int32_t status(const char* name, KLTCP_RESOLVE_INFO& info, uint32_t attempts = 3) {
        return link.KLTCP_GetStatus(registration, name, record, attempts, 500, &info);
    }
    std::string recordName() const {
        return std::string(reinterpret_cast<const char*>(record) + KLTCP_STATUS_NAME);
    }

    LoadedDeviceLink link;
    decltype(&::KLTCP_IsPCIPAddress) isPCAddress = nullptr;
    std::vector<std::unique_ptr<DeviceHost>> hosts;
    uint32_t registration = 0;
    bool registered = false;
    unsigned char record[KLTCP_STATUS_RECORD_SIZE] = {};
};

TEST_F(MultiHostTest, SearchAndStatusReachDevicesOnOtherHosts) {
    EXPECT_EQ(search(0), NearDevices) << "the device on the other network has no way back yet";

    struct Case {
        const char* name;
        const char* resolverFile;  // written before the query, when given
        const char* address;
        uint32_t source;
        const char* recordName;
    } const cases[] = {
        // Unknown: the status broadcast by name crosses the bridge.
        {"Dev3", nullptr, "10.77.0.4", KLTCP_RESOLVED_ADMIN_BROADCAST, "Dev3"},
        // Known: asked directly at its last known address on the other host.
        {"Dev1", "[Dev1]\r\nalias=nosuch-host\r\nlastknownip=10.77.0.2\r\n", "10.77.0.2",
         KLTCP_RESOLVED_LAST_KNOWN, "Dev1"},
        {"10.77.0.3", nullptr, "10.77.0.3", KLTCP_RESOLVED_ADDRESS_TEXT, "Dev2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.resolverFile != nullptr) {
            std::ofstream(link.resolverFile(), std::ios::binary | std::ios::trunc) << c.resolverFile;
        }
        KLTCP_RESOLVE_INFO info{};
        ASSERT_EQ(status(c.name, info), 0);
        EXPECT_EQ(std::string(info.address), c.address);
        EXPECT_EQ(info.source, c.source);
        EXPECT_EQ(info.answered, 1);
        EXPECT_EQ(recordName(), c.recordName);
    }
}

TEST_F(MultiHostTest, AddressAddedWhileRegisteredReachesItsNetwork) {
    const std::uint32_t added = addressNet(10, 77, 1, 1);
    KLTCP_RESOLVE_INFO info{};
    EXPECT_EQ(isPCAddress(added), 0);
    ASSERT_NE(status("Far", info, 1), 0) << "the PC has no address on Far's network yet";

    ASSERT_TRUE(runQuietly(std::string("ip addr add ") + AddedAddress + " dev " + Bridge));
    EXPECT_TRUE(eventually([&] { return isPCAddress(added) == 1; }));
    // Only a socket bound to the new address sends the status broadcast into
    // Far's network with a source address that Far can answer.
    ASSERT_TRUE(eventually([&] { return status("Far", info, 1) == 0; }));
    EXPECT_EQ(std::string(info.address), "10.77.1.2");
    EXPECT_EQ(recordName(), "Far");

    Found all = NearDevices;
    all.emplace("Far", "Device on the second network");
    EXPECT_EQ(search(1), all) << "the same registration now searches both networks";
}

}  // namespace
}  // namespace kltcp::test
