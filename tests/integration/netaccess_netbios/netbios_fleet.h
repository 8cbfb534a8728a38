// A private network for one NetBIOS test program: a network namespace of its
// own with a veth adapter (LANA 0), simulated NetBIOS devices in a kvt-devsim
// process, and optionally a second NetBIOS program (the agent) that holds
// names. The library's adapter table is built at the first NetBIOS call, so
// the adapter must exist before the test's first export call.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvt/test/temp_folder.h"

namespace nbtest {

inline constexpr char kDevice1[] = "u-Nodyra07000001";
inline constexpr char kDevice2[] = "u-Nodyra07000002";
inline constexpr char kLocalName[] = "NBLIBTESTPC0000";  // 15 bytes: byte 15 takes the letter

// Enters the namespace once per process; false with `error` when it cannot.
bool enterPrivateNetwork(std::string& error);

// A kvt-devsim process serving `fleetText`; stopped (SIGTERM) at destruction.
class DeviceProcess {
  public:
    ~DeviceProcess();
    bool start(const std::string& fleetText, std::string& error);

  private:
    kvt::test::TempFolder folder_{"kvt-nb-fleet"};
    pid_t pid_ = -1;
};

// The platform tests' NetBIOS agent in this namespace: commands and answers.
class Agent {
  public:
    ~Agent();
    bool start();
    // "RC RESULT..." of one command.
    std::string ask(const std::string& command);
    // Runs the commands side by side (the agent runs each on a thread of its
    // own); the answers without their ids, in the order they came.
    std::vector<std::string> askAll(const std::vector<std::string>& commands);

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int next_ = 1;
};

// Two NetBIOS devices (kDevice1, kDevice2) with `extra` lines added to the
// first device's section.
std::string netbiosFleet(const std::string& extra = "");

class NetbiosTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the devices and registers the local name (protocol 0, adapter 0).
    void startDevices(const std::string& extraForDevice1 = "");
    // Ether_Open of a device, remembered for the end of the test.
    std::int32_t open(const char* device);

    std::unique_ptr<DeviceProcess> devices;
    std::vector<std::int32_t> sessions;
    bool registered = false;
};

}  // namespace nbtest
