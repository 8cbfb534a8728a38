/*
 * Starts a simulator with the two-device fleet on a free port, registers the network access
 * library to it and opens a session to Fw1, skipping the test outside the private network
 * namespace. Every session opened through open is kept so that TearDown closes it; TearDown also
 * unregisters, but only when the registration was set, and resets the protocol. requestsOf picks
 * one command's requests out of a device's request log, and wordsFrom turns their bytes into
 * little-endian 16-bit words.
 */
#include "firmware_fixture.h"

#include <algorithm>

#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"

namespace netvan::test {
namespace {

const char* const FirmwareFleet = R"(
[device]
name = Fw1
type = 24
address = 127.0.0.5

[device]
name = Back1
type = 24
address = 127.0.0.6
run_state = 23130
)";

}  // namespace

void FirmwareTest::SetUp() {
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
    // Any name switches the device link's resolver to memory only.
    KLTCP_AddIPResolverData("kvt-test-unused", "");
    std::string error;
    simulator = kvt::test::startOnFreePort(FirmwareFleet, error);
    ASSERT_TRUE(simulator) << error;
    const std::string port = std::to_string(simulator->port());
    ASSERT_EQ(Ether_RegisterToNet("PC", 0, 1, 0, port.c_str(), &registration), 0);
    session = open("Fw1");
    ASSERT_GE(session, 0);
}

void FirmwareTest::TearDown() {
    for (const std::int32_t open : sessions) Ether_Close(open);
    // Stays 0xFFFFFFFF when SetUp skipped or failed before registering.
    if (registration != 0xFFFFFFFFu) Ether_UnRegisterFromNet("PC", 1, 0, registration);
    Ether_SetProtokoll(0, -1, 0);
}

std::int32_t FirmwareTest::open(const char* name) {
    const std::int32_t opened = Ether_Open(name);
    if (opened >= 0) sessions.push_back(opened);
    // Cleared so that the open's own requests don't show up in requestsOf.
    device(name).requests().clear();
    return opened;
}

void FirmwareTest::forget(std::int32_t closed) {
    sessions.erase(std::remove(sessions.begin(), sessions.end(), closed), sessions.end());
}

std::vector<std::vector<std::uint8_t>> FirmwareTest::requestsOf(std::uint16_t command, const char* name) {
    std::vector<std::vector<std::uint8_t>> found;
    for (auto& request : device(name).requests().recent()) {
        // The command is the first two bytes, little-endian; requests shorter than two bytes are
        // skipped.
        if (request.size() >= 2 && (request[0] | request[1] << 8) == command) found.push_back(std::move(request));
    }
    return found;
}

std::vector<std::uint16_t> wordsFrom(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::vector<std::uint16_t> words;
    // An odd byte at the end is dropped: 5 bytes from offset 0 give 2 words.
    for (std::size_t at = offset; at + 1 < bytes.size(); at += 2) {
        words.push_back(static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8));
    }
    return words;
}

}  // namespace netvan::test
