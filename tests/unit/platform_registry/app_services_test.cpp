// The common application-data folder and the GUID generator.
#include <kvt/app_folders.h>
#include <kvt/guid.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kvt/test/hive_environment.h"

namespace {

TEST(CommonAppDataFolder, OverrideMustBeAnExistingFolder) {
    // With no override, the folder equals the environment's app-data folder.
    kvt::test::HiveEnvironment environment;
    char folder[512];
    ASSERT_GT(kvt_common_appdata_folder(folder, sizeof folder), 0);
    EXPECT_EQ(std::string(folder), environment.appData());

    // A trailing slash in the override is dropped from the result.
    environment.set("KVT_COMMON_APPDATA", environment.appData() + "/");
    ASSERT_GT(kvt_common_appdata_folder(folder, sizeof folder), 0);
    EXPECT_EQ(std::string(folder), environment.appData());
    // A 4-byte buffer is too short and gives -1.
    EXPECT_EQ(kvt_common_appdata_folder(folder, 4), -1);

    environment.set("KVT_COMMON_APPDATA", environment.appData() + "/missing");
    EXPECT_EQ(kvt_common_appdata_folder(folder, sizeof folder), -1);

    // An empty override gives the fixed /var/lib, not the environment's folder.
    environment.set("KVT_COMMON_APPDATA", "");
    ASSERT_GT(kvt_common_appdata_folder(folder, sizeof folder), 0);
    EXPECT_STREQ(folder, "/var/lib");
}

TEST(GuidGenerator, VersionFourRfcVariantAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        uint8_t guid[KVT_GUID_SIZE];
        ASSERT_EQ(kvt_guid_create(guid), 0);
        EXPECT_EQ(guid[7] >> 4, 4);            // high nibble of the little-endian third field
        // The top two bits of byte 8 are binary 10, the RFC 4122 variant.
        EXPECT_EQ(guid[8] & 0xC0, 0x80);
        seen.emplace(reinterpret_cast<const char*>(guid), KVT_GUID_SIZE);
    }
    // A repeated value would leave the set with fewer than 64 entries.
    EXPECT_EQ(seen.size(), 64u);
    // A null output buffer gives a negative result.
    EXPECT_LT(kvt_guid_create(nullptr), 0);
}

}  // namespace
