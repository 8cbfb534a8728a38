// Unloading libnetvan20.so while a device's tunnel runs: the library's end
// ends the tunnel process and reaps it.
#include <gtest/gtest.h>
#include <kltcp20.h>
#include <kvt/platform.h>
#include <netvan20_descriptions.h>

#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "kvt/test/child_count.h"
#include "kvt/test/library_symbol.h"
#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"
#include "settings_text.h"
#include "tunnel_environment.h"

namespace netvan::test {
namespace {

// The fleet has one simulated device, Dev1, at the address the tunnel program is told to report
// below.
const char* const kFleet = R"(
[device]
name = Dev1
type = 24
address = 127.0.0.5
)";

using kvt::test::bound;

TEST(TunnelUnload, TheEndOfTheLibraryEndsItsTunnels) {
    // The test opens real sockets, so it runs only inside the private network the helper checks
    // for.
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
    tunnelEnvironment();
    // The reported address matches Dev1's address in the fleet.
    setenv("KVT_STANDIN_REPORT", "127.0.0.5", 1);
    KLTCP_AddIPResolverData("kvt-test-unused", "");
    std::string error;
    auto simulator = kvt::test::startOnFreePort(kFleet, error);
    ASSERT_TRUE(simulator) << error;
    const std::string port = std::to_string(simulator->port());

#if defined(__SANITIZE_ADDRESS__)
    // The library's process-wide objects are kept for the life of the process
    // and not freed when a private copy is unloaded; only this test unloads it.
    __lsan::ScopedDisabler keptObjects;
#endif
    // A separate copy of the library is loaded and every export below is bound from it. Freeing it
    // then runs that copy's end while its tunnel is running.
    void* library = kvt_library_load(KVT_BIN_DIR "/libnetvan20.so");
    ASSERT_NE(library, nullptr);
    using Register = int32_t (*)(const char*, int32_t, int32_t, int32_t, const char*, uint32_t*);
    using DescribeEx = int32_t (*)(int32_t, const char*, DEVICE_DESCRIPTION*);
    using Status = int32_t (*)(const char*, ETHER_STATUS_RECORD*);
    const auto registerToNet = bound<Register>(library, "Ether_RegisterToNet");
    const auto describeEx = bound<DescribeEx>(library, "Ether_GetDeviceDescriptionEx");
    const auto status = bound<Status>(library, "Ether_GetStatus");
    ASSERT_TRUE(registerToNet && describeEx && status);
    std::uint32_t registration = 0;
    // Registration uses the simulator's port, and the number it returns is passed on to the
    // description.
    ASSERT_EQ(registerToNet("PC", 0, 1, 0, port.c_str(), &registration), 0);
    DEVICE_DESCRIPTION description{};
    ASSERT_EQ(describeEx(static_cast<std::int32_t>(registration), tunnelSettings("far", "0.0.0.0").c_str(),
                         &description),
              0);
    ETHER_STATUS_RECORD record{};
    // As in the tunnel tests, the status query starts the tunnel, so one child process runs before
    // the unload.
    ASSERT_EQ(status("Dev1", &record), 0);
    ASSERT_EQ(kvt::test::childProcesses().size(), 1u) << "the tunnel runs";

    // Freeing the library must end and reap the tunnel, leaving no child process behind.
    kvt_library_free(library);
    EXPECT_TRUE(kvt::test::childProcesses().empty()) << "the unload ended the tunnel";
    KLTCP_UnRegisterFromNet(registration);
    unsetenv("KVT_STANDIN_REPORT");
}

}  // namespace
}  // namespace netvan::test
