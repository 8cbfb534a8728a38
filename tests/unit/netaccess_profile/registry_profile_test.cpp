// Profile values from the registry key of a company: 32-bit values, texts
// read as their leading integer, anything else as absent.
#include <gtest/gtest.h>
#include <kvt/registry.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kvt/test/temp_folder.h"
#include "profile/registry_profile.h"

namespace netvan::test {
namespace {

TEST(RegistryProfile, ReadsTheValuesOfTheCompanysInterfaceKey) {
    kvt::test::TempFolder folder("netvan-registry");
    ASSERT_FALSE(folder.path().empty());
    // KVT_REGISTRY_USER names a file in the temporary folder and is set before any key is made, so
    // the key below is created there.
    setenv("KVT_REGISTRY_USER", folder.file("user.db").c_str(), 1);
    kvt_hkey key = nullptr;
    ASSERT_EQ(kvt_reg_create_key(KVT_HKEY_CURRENT_USER, "Software\\Acme\\kvt Devices\\Interface\\EtherNet", &key), 0);
    const std::int32_t timeout = 100;
    // A DWORD value is passed as the four bytes of the 32-bit integer.
    kvt_reg_set_value(key, "EtherTransferTimeout", KVT_REG_DWORD, reinterpret_cast<const std::uint8_t*>(&timeout), 4);
    const char* text = "40 ms";
    // The size counts the terminating NUL, so the stored text is "40 ms" with its end.
    kvt_reg_set_value(key, "EtherWorkTime", KVT_REG_SZ, reinterpret_cast<const std::uint8_t*>(text),
                      static_cast<std::uint32_t>(std::strlen(text) + 1));
    const std::uint8_t bytes[2] = {1, 2};
    kvt_reg_set_value(key, "EtherSleepTime", KVT_REG_BINARY, bytes, sizeof bytes);
    kvt_reg_close_key(key);

    const ProfileReader read = registryReader("Acme", "EtherNet");
    EXPECT_EQ(read("EtherTransferTimeout"), 100);
    // The text "40 ms" reads as its leading integer, 40.
    EXPECT_EQ(read("EtherWorkTime"), 40);
    EXPECT_EQ(read("EtherSleepTime"), std::nullopt) << "binary values are not numbers";
    EXPECT_EQ(read("BeCooperative"), std::nullopt);
    // The stored 100 is below the floor, so readProfileValues clamps it to 500.
    EXPECT_EQ(readProfileValues(read).transferTimeout, 500u);
    // The same value name under another company's key is absent.
    EXPECT_EQ(registryReader("Other", "EtherNet")("EtherTransferTimeout"), std::nullopt);
    unsetenv("KVT_REGISTRY_USER");
}

}  // namespace
}  // namespace netvan::test
