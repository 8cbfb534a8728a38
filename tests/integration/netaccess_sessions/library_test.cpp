// The set-up order through the real libnetvan20.so and libkltcp20.so: profile,
// registration with protocol 1, a session with its calls, close, and
// unregistration; and the device link finding this library's call-back.
#include <gtest/gtest.h>
#include <kvt/platform.h>
#include <netvan20.h>

#include "kvt/devsim/device.h"
#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"
#include "kvt/test/temp_folder.h"

namespace {

const char* const Fleet = R"(
[device]
name = Dev1
type = 24
address = 127.0.0.5
attach = yes
)";

TEST(NetvanLibrary, TheDeviceLinkFindsThisLibrarysCallBack) {
    EXPECT_EQ(kvt_loaded_symbol("Ether_ConnectionClosed"), reinterpret_cast<void*>(&Ether_ConnectionClosed));
}

TEST(NetvanLibrary, SetUpOpenUseCloseUnregister) {
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
    KLTCP_AddIPResolverData("kvt-test-unused", "");
    std::string error;
    auto simulator = kvt::test::startOnFreePort(Fleet, error);
    ASSERT_TRUE(simulator) << error;
    const std::string port = std::to_string(simulator->port());

    // Before any set-up the NetBIOS transport is selected; it has no adapter.
    EXPECT_EQ(Ether_Open("Dev1"), -ETHER_NETBIOS_INVALID_ADAPTER);

    kvt::test::TempFolder folder("netvan-library");
    setenv("NETVAN20_PROFILE_DIR", folder.path().c_str(), 1);  // no file: the defaults
    EXPECT_EQ(Ether_ReadGlobalProfile(nullptr), 0);
    unsetenv("NETVAN20_PROFILE_DIR");
    EXPECT_EQ(Ether_SetUserID(1), 0);
    std::uint32_t registration = 0;
    ASSERT_EQ(Ether_RegisterToNet("PC", 0, 1, 0, port.c_str(), &registration), 0);

    const std::int32_t session = Ether_Open("Dev1");
    ASSERT_GT(session, 0);
    EXPECT_EQ(Ether_WriteValue(session, 0x40, 0x1234), 0);
    std::uint16_t value = 0;
    EXPECT_EQ(Ether_ReadValue(session, 0x40, &value), 0);
    EXPECT_EQ(value, 0x1234);
    std::uint16_t block[4] = {1, 2, 3, 4};
    EXPECT_EQ(Ether_WriteBlock(session, 0x80, block, 4), 0);
    std::uint16_t back[4] = {};
    EXPECT_EQ(Ether_ReadBlock(session, 0x80, back, 4), 0);
    EXPECT_EQ(back[3], 4);
    EXPECT_EQ(Ether_Close(session), 0);

    // A session that the device link hangs up itself is forgotten by the
    // call-back; closing it again afterwards does no harm.
    const std::int32_t second = Ether_Open("Dev1");
    ASSERT_GT(second, 0);
    EXPECT_EQ(KLTCP_Hangup(static_cast<std::uint32_t>(second)), 0);
    EXPECT_EQ(Ether_ConnectionClosed(second), 0);

    EXPECT_EQ(Ether_UnRegisterFromNet("PC", 1, 0, registration), 0);
    Ether_SetProtokoll(0, -1, 0);
}

}  // namespace
