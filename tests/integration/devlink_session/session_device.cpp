/*
 * Serves a fleet of three simulated devices through the device protocol, with the session commands
 * added on top. Only the two devices named Lock carry a password. Passwords set in a test are
 * recorded and set back to empty at teardown. closed() probes whether the library still holds a
 * connection.
 */
#include "session_device.h"

#include "kvt/devsim/device_protocol.h"

namespace kltcp::test {
namespace {

const char* const Fleet = R"(
[device]
name = Lock1
type = 24
address = 127.0.0.41
password = hall-3

[device]
name = Open1
type = 25
address = 127.0.0.42

[device]
name = Lock2
type = 24
address = 127.0.0.43
password = hall-5
)";

}  // namespace

void SessionTest::SetUp() {
    SimulatorTest::SetUp();
    if (IsSkipped()) return;
    kvt::devsim::Dispatcher dispatcher = kvt::devsim::device_protocol();
    // The session commands are added to the dispatcher and their handle is kept before the
    // dispatcher is moved into start(). After the move, `session` is the only way left to reach
    // them.
    session = kvt::devsim::add_session_commands(dispatcher);
    start(Fleet, std::move(dispatcher));
}

void SessionTest::TearDown() {
    // Passwords are set for the whole process, so they are cleared before the base teardown, or
    // they would still be in force for later tests. A name set twice is cleared twice.
    for (const std::string& name : passwordNames_) KLTCP_SetDevicePassword(name.c_str(), "");
    SimulatorTest::TearDown();
}

void SessionTest::setPassword(const char* name, const char* password) {
    passwordNames_.emplace_back(name);
    KLTCP_SetDevicePassword(name, password);
}

bool SessionTest::closed(std::uint32_t connection) {
    const std::uint8_t byte = 0;
    // Only KLTCP_ERR_NOTSOCK counts as closed. A successful send or any other error means the
    // connection is still held.
    return NetSend(connection, &byte, 1) == KLTCP_ERR_NOTSOCK;
}

}  // namespace kltcp::test
