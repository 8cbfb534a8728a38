// Two simulated devices with the session commands under test control, one
// that demands the log-in and one that does not, and connections to them
// through the exports of libkltcp20.
#pragma once

#include <kltcp20.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session_commands/session_commands.h"
#include "simulated_device.h"

namespace kltcp::test {

// Lock1 on 127.0.0.41 with the password "hall-3", Open1 on 127.0.0.42 without,
// Lock2 on 127.0.0.43 with the password "hall-5".
inline constexpr const char* LockedAddress = "127.0.0.41";
inline constexpr const char* OpenAddress = "127.0.0.42";
inline constexpr const char* SecondLockedAddress = "127.0.0.43";
inline constexpr const char* DevicePassword = "hall-3";

class SessionTest : public SimulatorTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    kvt::devsim::Device& locked() { return device("Lock1"); }
    kvt::devsim::Device& open() { return device("Open1"); }
    kvt::devsim::Device& secondLocked() { return device("Lock2"); }
    // Sets the password of a device name for this process (removed at the end of the test).
    void setPassword(const char* name, const char* password);
    // The requests the device received since its log was cleared.
    std::vector<std::vector<std::uint8_t>> received(kvt::devsim::Device& device) {
        return requestsOf(device);
    }
    // True when the library has closed the connection.
    static bool closed(std::uint32_t connection);

    std::shared_ptr<kvt::devsim::SessionCommands> session;

  private:
    std::vector<std::string> passwordNames_;
};

}  // namespace kltcp::test
