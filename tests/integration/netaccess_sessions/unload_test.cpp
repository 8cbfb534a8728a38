// Unloading libnetvan20.so with a session open: its end hangs the session up
// (without the call-back, which would reach into the unloading library) and
// leaves the device link working.
#include <gtest/gtest.h>
#include <kltcp20.h>
#include <kvt/platform.h>

#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "kvt/test/library_symbol.h"
#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"

namespace {

const char* const Fleet = R"(
[device]
name = Dev1
type = 24
address = 127.0.0.5
attach = yes
)";

using kvt::test::bound;

TEST(NetvanUnload, TheEndOfTheLibraryHangsUpItsSessions) {
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
    KLTCP_AddIPResolverData("kvt-test-unused", "");
    std::string error;
    auto simulator = kvt::test::startOnFreePort(Fleet, error);
    ASSERT_TRUE(simulator) << error;
    const std::string port = std::to_string(simulator->port());

#if defined(__SANITIZE_ADDRESS__)
    // The library's process-wide objects are kept for the life of the process
    // and not freed when a private copy is unloaded; only this test unloads it.
    __lsan::ScopedDisabler keptObjects;
#endif
    void* library = kvt_library_load(KVT_BIN_DIR "/libnetvan20.so");
    ASSERT_NE(library, nullptr);
    using Register = int32_t (*)(const char*, int32_t, int32_t, int32_t, const char*, uint32_t*);
    using Open = int32_t (*)(const char*);
    const auto registerToNet = bound<Register>(library, "Ether_RegisterToNet");
    const auto open = bound<Open>(library, "Ether_Open");
    ASSERT_TRUE(registerToNet && open);
    std::uint32_t registration = 0;
    ASSERT_EQ(registerToNet("PC", 0, 1, 0, port.c_str(), &registration), 0);
    const std::int32_t session = open("Dev1");
    ASSERT_GT(session, 0);
    std::uint16_t value = 0;
    ASSERT_EQ(KLTCP_ReadValue(static_cast<std::uint32_t>(session), 0x10, &value), 0);

    kvt_library_free(library);
    EXPECT_LT(KLTCP_ReadValue(static_cast<std::uint32_t>(session), 0x10, &value), 0) << "the session was hung up";
    EXPECT_EQ(KLTCP_UnRegisterFromNet(registration), 0) << "the device link goes on";
}

}  // namespace
