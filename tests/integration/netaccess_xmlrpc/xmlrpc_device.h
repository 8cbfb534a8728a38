// Simulated devices with their XML-RPC service under test control, and
// sessions to them (device link connections) for the exports of libnetvan20.
#pragma once

#include <memory>

#include "simulated_device.h"
#include "xmlrpc_service/xmlrpc_service.h"

namespace netvan::test {

// Xml1 on 127.0.0.61 without password, Lock1 on 127.0.0.62 with the password
// "bay-7", Loop1 on 127.0.0.63 with a password that demands a challenge for ever.
inline constexpr const char* PlainAddress = "127.0.0.61";
inline constexpr const char* LockedAddress = "127.0.0.62";
inline constexpr const char* EndlessAddress = "127.0.0.63";
inline constexpr const char* LockedPassword = "bay-7";

class XmlRpcDeviceTest : public kltcp::test::SimulatorTest {
  protected:
    void SetUp() override;

    kvt::devsim::Device& plain() { return device("Xml1"); }
    kvt::devsim::Device& locked() { return device("Lock1"); }
    kvt::devsim::Device& endless() { return device("Loop1"); }
    // A session to the device at the address (a device link connection).
    std::int32_t session(const char* address) { return static_cast<std::int32_t>(connect(address)); }

    std::shared_ptr<kvt::devsim::XmlRpcService> service;
};

}  // namespace netvan::test
