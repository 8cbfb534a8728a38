// A record stored by one process is read by another: both find the same key
// file and computer identifier.
#include <kvt/registry.h>

#include <string>

#include <gtest/gtest.h>

#include "kvt/test/child_process.h"
#include "kvt/test/hive_environment.h"
#include "settings/settings_store.h"

namespace {

// The helper's path is built from the KVT_BIN_DIR macro at compile time.
constexpr const char* kHelper = KVT_BIN_DIR "/netaccess_settings_helper";

class SettingsProcessesTest : public ::testing::Test {
  protected:
    // SetUp runs after hives_ has been constructed, so the PCGuid goes into the test hives. Both
    // processes therefore read the same identifier.
    void SetUp() override {
        kvt_hkey key = nullptr;
        ASSERT_EQ(kvt_reg_create_key(KVT_HKEY_LOCAL_MACHINE, netvan::kPcIdentifierKey, &key), 0);
        const std::string text = "{8E1D3C2B-0A4F-4E6D-9B8A-7C6D5E4F3A2B}";
        ASSERT_EQ(kvt_reg_set_value(key, "PCGuid", KVT_REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                                    static_cast<uint32_t>(text.size() + 1)),
                  0);
        kvt_reg_close_key(key);
    }

    kvt::test::HiveEnvironment hives_;
};

TEST_F(SettingsProcessesTest, ChildStoresParentLoads) {
    // The child stores the record and must exit with 0 before the parent looks for it.
    kvt::test::ChildProcess child({kHelper, "save", "DEVCHILD", "from-child"});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.wait(), 0);

    // The parent builds its key from the platform services, as the helper's saveSettings and
    // loadSettings do.
    netvan::SettingsKeySource keys(netvan::platformSettingsKeyServices());
    const auto loaded = netvan::SettingsStore(keys).load("DEVCHILD");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->password(), "from-child");
}

TEST_F(SettingsProcessesTest, ParentStoresChildLoads) {
    netvan::SettingsKeySource keys(netvan::platformSettingsKeyServices());
    netvan::DeviceSettings settings("DEVPARENT");
    settings.setPassword("from-parent");
    netvan::SettingsStore(keys).save(settings);

    kvt::test::ChildProcess child({kHelper, "load", "DEVPARENT"});
    ASSERT_TRUE(child.started());
    // The helper prints the loaded password followed by a newline.
    EXPECT_EQ(child.readAll(), "from-parent\n");
    EXPECT_EQ(child.wait(), 0);

    kvt::test::ChildProcess missing({kHelper, "load", "NOSUCHDEV"});
    // Exit code 1 means no record was found under that name.
    EXPECT_EQ(missing.wait(), 1);
}

}  // namespace
