// The sessions and the settings store: the log-in retried with the password
// saved for the device, and the resolver texts saved when the library ends.
#include <gtest/gtest.h>
#include <kvt/registry.h>

#include <cstdlib>
#include <cstring>

#include "directory/device_directory.h"
#include "kvt/test/temp_folder.h"
#include "lifecycle/library_lifecycle.h"
#include "session_fixture.h"
#include "settings/device_settings.h"
#include "settings/pc_identifier.h"

namespace netvan::test {
namespace {

// The registry hives and the common application-data folder in a fresh
// temporary folder, with a computer identifier.
class StoredSettingsTest : public SessionTest {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        setenv("KVT_REGISTRY_USER", folder.file("user.db").c_str(), 1);
        setenv("KVT_REGISTRY_MACHINE", folder.file("machine.db").c_str(), 1);
        setenv("KVT_COMMON_APPDATA", folder.path().c_str(), 1);
        kvt_hkey key = nullptr;
        ASSERT_EQ(kvt_reg_create_key(KVT_HKEY_LOCAL_MACHINE, kPcIdentifierKey, &key), 0);
        const char* guid = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
        kvt_reg_set_value(key, kPcIdentifierValue, KVT_REG_SZ, reinterpret_cast<const std::uint8_t*>(guid),
                          static_cast<std::uint32_t>(std::strlen(guid) + 1));
        kvt_reg_close_key(key);
        SessionTest::SetUp();
    }
    void TearDown() override {
        SessionTest::TearDown();
        unsetenv("KVT_REGISTRY_USER");
        unsetenv("KVT_REGISTRY_MACHINE");
        unsetenv("KVT_COMMON_APPDATA");
    }

    kvt::test::TempFolder folder{"netvan-settings"};
};

TEST_F(StoredSettingsTest, ALogInDemandIsRetriedWithTheSavedPassword) {
    DeviceSettings settings("Lock1");
    settings.setPassword(LockPassword);
    saveSettings(settings);
    ASSERT_TRUE(loadSettings("Lock1"));

    const std::int32_t session = Ether_Open("Lock1");
    EXPECT_GT(session, 0);
    keep(session);
    EXPECT_EQ(typesRequested("Lock1").size(), 3u) << "asked, refused for want of a password, asked again and logged in";
    EXPECT_EQ(deviceDirectory().deviceOf(session), "Lock1");
    KLTCP_SetDevicePassword("Lock1", nullptr);
}

TEST_F(StoredSettingsTest, TheEndOfTheLibrarySavesResolverTextsAndHangsUpWithoutCallBack) {
    const std::int32_t session = Ether_Open("Dev1");
    ASSERT_GT(session, 0);
    deviceDirectory().withEntry("Dev9", true,
                                [](DeviceEntry& entry) { entry.resolverText = "[Dev9]\r\nalias=127.0.0.9\r\n"; });
    endLibrary();
    EXPECT_EQ(deviceDirectory().entryCount(), 0u);
    const auto saved = loadSettings("Dev9");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->resolverText(), "[Dev9]\r\nalias=127.0.0.9\r\n");
    // The session is closed: a read on it fails.
    std::uint16_t value = 0;
    EXPECT_LT(Ether_ReadValue(session, 0x10, &value), 0);
}

}  // namespace
}  // namespace netvan::test
