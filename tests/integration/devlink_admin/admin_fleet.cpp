/*
 * Supports the administration test fixture, which drives libkltcp20 against simulated devices.
 * SetUp builds the device protocol dispatcher and adds administration datagram handlers that
 * record every request. It then starts a simulator with the four-device fleet on a free port and
 * registers the library on that port. TearDown undoes only the steps SetUp reached. Tests reach
 * devices by name, filter the recorded requests by message type, and read or write files in a
 * device's sandbox.
 */
#include "admin_fleet.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kvt/devsim/device_protocol.h"
#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"

namespace kltcp::test {
namespace {

// Four devices on separate loopback addresses: Old1 has plain LAN settings, Param1 has
// parameter_exchange, Ppp1 has ppp = active and Ppp2 has ppp = yes; the interface test expects
// different answers for the last two.
const char* const Fleet = R"(
[device]
name = Old1
long_name = Older device
type = 24
address = 127.0.0.41

[device]
name = Param1
long_name = Parameter device
type = 25
address = 127.0.0.42
parameter_exchange = yes

[device]
name = Ppp1
type = 24
address = 127.0.0.43
ppp = active

[device]
name = Ppp2
type = 24
address = 127.0.0.44
ppp = yes
)";

}  // namespace

AdminRecord::AdminRecord()
    : dialScript(KLTCP_SCRIPT_BUFFER_SIZE, '\0'), hangUpScript(KLTCP_SCRIPT_BUFFER_SIZE, '\0') {
    // The record's script pointers point into the member buffers, so the library reads and writes
    // scripts there; both buffers start as empty strings.
    data.dialScript = dialScript.data();
    data.hangUpScript = hangUpScript.data();
}

// Zeroes all `size` bytes, then copies at most `size` of them, so a text as long as the field
// leaves no terminating zero: "abcde" in a 4-byte field holds "abcd".
void setField(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size));
}

void AdminFleetTest::SetUp() {
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "runs only inside scripts/isolated.sh";
    kvt::devsim::Dispatcher dispatcher = kvt::devsim::device_protocol();
    admin_ = kvt::devsim::add_admin_datagrams(dispatcher);
    // Recording starts before the simulator runs, so requests from the first library call on are
    // kept.
    admin_->record(true);
    std::string error;
    simulator_ = kvt::test::startOnFreePort(Fleet, error, dispatcher);
    ASSERT_TRUE(simulator_) << error;
    // The port is passed as decimal text; registered_ is set only after success, so TearDown
    // unregisters only an existing registration.
    ASSERT_EQ(KLTCP_RegisterToNet(std::to_string(simulator_->port()).c_str(), &registration), KLTCP_OK);
    registered_ = true;
}

void AdminFleetTest::TearDown() {
    if (registered_) KLTCP_UnRegisterFromNet(registration);
    if (simulator_) simulator_->stop();
}

kvt::devsim::Device& AdminFleetTest::device(const std::string& name) {
    kvt::devsim::Device* found = simulator_->device(name);
    // An unknown name throws instead of returning null.
    if (found == nullptr) throw std::runtime_error("no device " + name);
    return *found;
}

std::vector<std::vector<std::uint8_t>> AdminFleetTest::received(const std::string& name, std::uint16_t type) {
    std::vector<std::vector<std::uint8_t>> requests;
    for (const auto& request : admin_->received(device(name))) {
        if (request.message_type == type) requests.push_back(request.bytes);
    }
    return requests;
}

void AdminFleetTest::putDeviceFile(const std::string& name, const std::string& path,
                                   const std::string& contents) {
    // The file is truncated and written in binary mode, so its contents arrive byte for byte.
    const auto file = device(name).files().resolve(path);
    ASSERT_TRUE(file) << path;
    std::ofstream(*file, std::ios::binary | std::ios::trunc) << contents;
}

std::optional<std::string> AdminFleetTest::deviceFile(const std::string& name, const std::string& path) {
    const auto file = device(name).files().resolve(path);
    // value() throws std::bad_optional_access for a path that does not resolve; a resolved but
    // missing file yields nullopt, which the tests use to see that a file was deleted.
    std::ifstream in(file.value(), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

}  // namespace kltcp::test
