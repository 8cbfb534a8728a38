// The interface setting across two networks: the PC on two bridges, a device
// host behind each. A registration made while KVT_DEVLINK_INTERFACES names one
// of them searches and broadcasts only there; the host behind the other bridge
// receives no datagram at all (counted in its own namespace). Runs only
// inside scripts/isolated.sh (root in a private namespace).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device_host.h"
#include "loaded_device_link.h"
#include "test_network.h"

namespace kltcp::test {
namespace {

constexpr const char* Setting = "KVT_DEVLINK_INTERFACES";

struct Side {
    const char* bridge;
    const char* pcAddress;
    const char* bridgePort;
    const char* hostAddress;
    const char* fleet;
};

const Side Measurement = {"kvtsel0", "10.77.0.1/24", "kvtselport0", "10.77.0.2/24", R"(
[device]
name = Meas1
long_name = Measurement network device
type = 24
address = 10.77.0.2
)"};
const Side Office = {"kvtsel1", "10.78.0.1/24", "kvtselport1", "10.78.0.2/24", R"(
[device]
name = Office1
long_name = Office network device
type = 25
address = 10.78.0.2
)"};

const FoundDevices MeasurementDevices = {{"Meas1", "Measurement network device"}};
const FoundDevices BothDevices = {{"Meas1", "Measurement network device"}, {"Office1", "Office network device"}};

class InterfaceChoiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KVT_REQUIRE_ISOLATED();
        ::unsetenv(Setting);
        removeLinks();  // left over from an interrupted run
        ASSERT_EQ(link.error(), "");
        port = TestUdpSocket().port();
        ASSERT_NE(port, 0);
        for (const Side* side : {&Measurement, &Office}) {
            ASSERT_TRUE(makeBridge(side->bridge, side->pcAddress)) << side->bridge;
            auto host = std::make_unique<DeviceHost>(side->bridgePort, std::vector<std::string>{side->hostAddress});
            std::string error;
            ASSERT_TRUE(host->start(side->fleet, port, side->bridge, error)) << side->bridge << ": " << error;
            hosts.push_back(std::move(host));
        }
    }
    void TearDown() override {
        ::unsetenv(Setting);
        hosts.clear();
        if (inPrivateNetwork()) removeLinks();
    }
    static void removeLinks() {
        for (const Side* side : {&Measurement, &Office}) {
            runQuietly(std::string("ip link del ") + side->bridgePort);
            runQuietly(std::string("ip link del ") + side->bridge);
        }
    }

    struct Run {
        FoundDevices found;
        std::int32_t officeStatus;  // status of the office device asked for by name
    };
    // A search and a status query by name on a registration made with the
    // setting as it is now. The query first tries the office device's
    // remembered address (one datagram straight to it), then broadcasts.
    Run searchAndAsk() {
        Run run{};
        std::ofstream(link.resolverFile(), std::ios::binary | std::ios::trunc)
            << "[Office1]\r\nalias=nosuch-host\r\nlastknownip=10.78.0.2\r\n";
        std::uint32_t registration = 0;
        EXPECT_EQ(link.KLTCP_RegisterToNet(std::to_string(port).c_str(), &registration), 0);
        run.found = searchDevices(link, registration, 1);
        unsigned char record[KLTCP_STATUS_RECORD_SIZE] = {};
        KLTCP_RESOLVE_INFO info{};
        run.officeStatus = link.KLTCP_GetStatus(registration, "Office1", record, 1, 500, &info);
        link.KLTCP_UnRegisterFromNet(registration);
        return run;
    }
    std::uint64_t officeDatagrams() {
        auto count = hosts.back()->udpDatagramsReceived();
        EXPECT_TRUE(count.has_value());
        return count.value_or(0);
    }

    LoadedDeviceLink link;
    std::uint16_t port = 0;
    std::vector<std::unique_ptr<DeviceHost>> hosts;  // measurement side first
};

TEST_F(InterfaceChoiceTest, SettingKeepsTheDeviceLinkOffTheOtherInterface) {
    // Without the setting both networks are searched, and the counter sees it.
    const std::uint64_t atStart = officeDatagrams();
    Run unset = searchAndAsk();
    EXPECT_EQ(unset.found, BothDevices);
    EXPECT_EQ(unset.officeStatus, 0);
    const std::uint64_t afterUnset = officeDatagrams();
    EXPECT_GT(afterUnset, atStart);

    struct Case {
        const char* setting;
        FoundDevices found;
    } const cases[] = {
        {"kvtsel0", MeasurementDevices},
        {"10.77.0.0/24", MeasurementDevices},
        {" kvtsel0 , 10.99.0.0/16", MeasurementDevices},
        // A malformed entry is ignored; the valid one still applies.
        {"10.78.0.0/99,kvtsel0", MeasurementDevices},
        // Selects nothing: no network is searched (never all of them).
        {"nosuch0", {}},
        {"10.78.0.0/99", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_EQ(::setenv(Setting, c.setting, 1), 0);
        const Run run = searchAndAsk();
        EXPECT_EQ(run.found, c.found);
        EXPECT_NE(run.officeStatus, 0) << "the office device was reached";
        EXPECT_EQ(officeDatagrams(), afterUnset) << "a datagram left through the office bridge";
    }

    // An empty setting is no setting.
    ASSERT_EQ(::setenv(Setting, "", 1), 0);
    EXPECT_EQ(searchAndAsk().found, BothDevices);
}

}  // namespace
}  // namespace kltcp::test
