/*
 * Sets up each session test: a simulator for the three fleet devices on a free port, whose status
 * handler is wrapped so status datagrams are counted per device, plus a protocol-1 registration of
 * the library to it. TearDown hangs up every session a test kept and reports each close to the
 * library, then unregisters and puts protocol and user class back, so no test leaks state into the
 * next. typesRequested decodes the logged connection-type commands, and open records the session
 * it got for TearDown.
 */
#include "session_fixture.h"

#include <chrono>
#include <thread>

#include "frame/process_state.h"
#include "kvt/devsim/device_protocol.h"
#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"

namespace netvan::test {

namespace {

constexpr std::uint16_t kStatusRequest = 4;  // datagram message type of the status request
constexpr std::uint16_t kConnectionTypeCommand = 71;

}  // namespace

const char* const SessionFleet = R"(
[device]
name = Dev1
type = 24
address = 127.0.0.5
attach = yes

[device]
name = Dev2
type = 25
address = 127.0.0.6

[device]
name = Lock1
type = 24
address = 127.0.0.7
attach = yes
password = hall-3
)";

void SessionTest::SetUp() {
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
    // Any name switches the device link's resolver to memory only.
    KLTCP_AddIPResolverData("kvt-test-unused", "");
    kvt::devsim::Dispatcher dispatcher = kvt::devsim::device_protocol();
    const kvt::devsim::DatagramHandler status = *dispatcher.datagram(kStatusRequest);
    // The lambda holds its own copy of the shared counter, so the counter lives as long as the
    // simulator's copy of the handler. It counts first and then forwards every datagram to the
    // original status handler, so the device's answers are unchanged.
    dispatcher.on_datagram(kStatusRequest, [status, count = statusCount](kvt::devsim::Device& device,
                                                                         const kvt::devsim::Datagram& datagram,
                                                                         kvt::devsim::DatagramOut& out) {
        ++(device.name() == "Dev1" ? count->dev1 : count->others);
        status(device, datagram, out);
    });
    std::string error;
    simulator = kvt::test::startOnFreePort(SessionFleet, error, dispatcher);
    ASSERT_TRUE(simulator) << error;
    ASSERT_EQ(Ether_RegisterToNet("PC", 0, 1, 0, port().c_str(), &registration), 0);
}

void SessionTest::TearDown() {
    // All hang-ups come first and only then is each close reported to the library. Sessions are
    // kept only when not -1, so no invalid handle reaches NetHangup.
    for (const std::int32_t session : sessions) NetHangup(static_cast<std::uint32_t>(session));
    for (const std::int32_t session : sessions) Ether_ConnectionClosed(session);
    if (registration != 0xFFFFFFFFu) Ether_UnRegisterFromNet("PC", 1, 0, registration);
    // Protocol and user class are process-wide, so they are reset here; otherwise a test that set
    // class 64 would change the connection type every later test asks for.
    Ether_SetProtokoll(0, -1, 0);
    Ether_SetUserID(1);
}

std::vector<std::uint32_t> SessionTest::typesRequested(const char* name) {
    std::vector<std::uint32_t> types;
    for (const auto& request : device(name).requests().recent()) {
        // A connection-type request has at least 8 bytes: the command in bytes 0 and 1,
        // little-endian, and the type in bytes 4 to 7. For example, bytes 71, 0, x, x, 3, 0, 0, 0
        // give command 71 and type 3.
        if (request.size() >= 8 && (request[0] | request[1] << 8) == kConnectionTypeCommand) {
            types.push_back(static_cast<std::uint32_t>(request[4] | request[5] << 8 | request[6] << 16 |
                                                       static_cast<std::uint32_t>(request[7]) << 24));
        }
    }
    return types;
}

bool SessionTest::waitForStatusCount(int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls with yield instead of sleeping, and gives up after 5 s, so a datagram that never
    // arrives fails the test instead of hanging it.
    while (statusCount->dev1.load() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

std::int32_t SessionTest::open(const char* name, std::int32_t type, std::int32_t& session,
                               ETHER_CONNECT_STATUS_BLOCK& block) {
    const std::int32_t result = Ether_OpenConnection(registration, name, type, &session, &block);
    keep(session);
    return result;
}

}  // namespace netvan::test
