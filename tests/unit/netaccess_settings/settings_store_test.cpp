// Storing records in the user hive with the key from a temporary settings
// folder and the machine hive's PCGuid.
#include <kvt/registry.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kvt/test/hive_environment.h"
#include "settings/settings_store.h"

namespace {

using netvan::DeviceSettings;
using netvan::SettingsKeySource;
using netvan::SettingsStore;

constexpr const char* kGuidText = "{01234567-89AB-CDEF-0123-456789ABCDEF}";

// Writes the GUID text as a text-typed PCGuid value, with its NUL counted in the size.
void setPcGuid(const std::string& text) {
    kvt_hkey key = nullptr;
    ASSERT_EQ(kvt_reg_create_key(KVT_HKEY_LOCAL_MACHINE, netvan::kPcIdentifierKey, &key), 0);
    ASSERT_EQ(kvt_reg_set_value(key, "PCGuid", KVT_REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                                static_cast<uint32_t>(text.size() + 1)),
              0);
    kvt_reg_close_key(key);
}

// Members are built in declaration order: hives_ first, then keys_ from the platform services,
// then store_ from keys_, which must already exist.
class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { setPcGuid(kGuidText); }

    // Queries twice, first with no buffer to learn the size and then into a buffer of that size. A
    // missing key or value gives an empty vector, and the type is reported only when a pointer is
    // passed.
    std::vector<uint8_t> storedValue(const std::string& name, uint32_t* type = nullptr) {
        kvt_hkey key = nullptr;
        if (kvt_reg_open_key(KVT_HKEY_CURRENT_USER, netvan::kSettingsRegistryKey, 0, &key) != 0) return {};
        uint32_t size = 0;
        std::vector<uint8_t> data;
        if (kvt_reg_query_value(key, name.c_str(), type, nullptr, &size) == 0) {
            data.resize(size);
            kvt_reg_query_value(key, name.c_str(), type, data.data(), &size);
        }
        kvt_reg_close_key(key);
        return data;
    }
    // Writes raw bytes of any type under the settings key, so tests can plant values that save
    // would never produce.
    void putValue(const std::string& name, uint32_t type, const std::vector<uint8_t>& data) {
        kvt_hkey key = nullptr;
        ASSERT_EQ(kvt_reg_create_key(KVT_HKEY_CURRENT_USER, netvan::kSettingsRegistryKey, &key), 0);
        ASSERT_EQ(kvt_reg_set_value(key, name.c_str(), type, data.data(), static_cast<uint32_t>(data.size())), 0);
        kvt_reg_close_key(key);
    }
    static DeviceSettings withPassword(const std::string& name, const std::string& password) {
        DeviceSettings settings(name);
        settings.setPassword(password);
        return settings;
    }

    kvt::test::HiveEnvironment hives_;
    SettingsKeySource keys_{netvan::platformSettingsKeyServices()};
    SettingsStore store_{keys_};
};

// Every section round-trips, and the loaded record writes exactly the same text as the saved one.
TEST_F(SettingsStoreTest, SavedRecordLoadsWithAllItsSections) {
    DeviceSettings settings = withPassword("DEV1", "c0ffee");
    settings.takeResolverText("[DEV1]\r\nalias=127.0.0.9\r\n");
    KvtXmlRpc::XmlRpcVariant tunnel;
    tunnel["Address"].asString() = "far.away";
    ASSERT_TRUE(settings.setTunnel(tunnel));
    store_.save(settings);

    const std::optional<DeviceSettings> loaded = store_.load("DEV1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->deviceName(), "DEV1");
    EXPECT_EQ(loaded->password(), "c0ffee");
    EXPECT_EQ(loaded->resolverText(), "[DEV1]\r\nalias=127.0.0.9\r\n");
    KvtXmlRpc::XmlRpcVariant out;
    ASSERT_TRUE(loaded->tunnel(out));
    EXPECT_EQ(out, tunnel);
    EXPECT_EQ(loaded->profile().writeText(), settings.profile().writeText());
}

// Worked: a 15-character text gives 32 bytes and a 16-character text 44, the same steps the codec
// test checks for lengths 0 to 15 and 16 to 27.
TEST_F(SettingsStoreTest, StoredSizesFollowTheTextLength) {
    // "[D]\nPasswd=ab\n\n" has 15 characters, one more password character 16.
    store_.save(withPassword("D", "ab"));
    uint32_t type = 0;
    EXPECT_EQ(storedValue("D", &type).size(), 32u);
    EXPECT_EQ(type, static_cast<uint32_t>(KVT_REG_BINARY));
    store_.save(withPassword("D", "abc"));
    EXPECT_EQ(storedValue("D").size(), 44u);
}

// Saving a record with nothing in it removes the stored value, just as remove does. Removing a
// name that was never stored simply returns.
TEST_F(SettingsStoreTest, EmptyRecordAndDeleteLeaveNoValue) {
    store_.save(withPassword("DEV1", "x"));
    store_.save(DeviceSettings("DEV1"));
    EXPECT_TRUE(storedValue("DEV1").empty());
    EXPECT_FALSE(store_.load("DEV1"));

    store_.save(withPassword("DEV2", "x"));
    store_.remove("DEV2");
    EXPECT_FALSE(store_.load("DEV2"));
    store_.remove("never stored");
}

// Saved in the order A, the 17-character name, the 16-character name, then B, with a text value in
// between. list returns only binary values with names of at most 16 characters, newest first.
TEST_F(SettingsStoreTest, ListGivesBinaryValuesWithShortNamesLastFirst) {
    const std::string seventeen(17, 'L');
    const std::string sixteen(16, 'S');
    store_.save(withPassword("A", "1"));
    store_.save(withPassword(seventeen, "2"));
    store_.save(withPassword(sixteen, "3"));
    putValue("TEXTVAL", KVT_REG_SZ, {'x', 0});
    store_.save(withPassword("B", "4"));

    EXPECT_EQ(store_.list(), (std::vector<std::string>{"B", sixteen, "A"}));
    // The long name is stored and loads, it is only not listed.
    ASSERT_TRUE(store_.load(seventeen));
    EXPECT_EQ(store_.load(seventeen)->password(), "2");
}

// Each planted value must load as absent. The bad values are sizes 0, 16, 20, 28 and 40, which are
// not 32 plus twelves, a valid 32 cut from 44, a flipped byte, the right bytes under the wrong
// type, and all zeros.
TEST_F(SettingsStoreTest, BadStoredValuesReadAsAbsent) {
    store_.save(withPassword("GOOD", "secret"));
    const std::vector<uint8_t> good = storedValue("GOOD");
    ASSERT_EQ(good.size(), 44u);

    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> changed = good;
    // Byte 30 lies after the 16-byte digest, inside the encrypted part.
    changed[30] ^= 0x80;
    std::vector<uint8_t> digestChanged = good;
    // Byte 0 lies in the digest, which is stored in plain form.
    digestChanged[0] ^= 0x01;
    const std::vector<Case> cases = {
        {"EMPTY", KVT_REG_BINARY, {}},
        {"SIXTEEN", KVT_REG_BINARY, std::vector<uint8_t>(good.begin(), good.begin() + 16)},
        {"TWENTY", KVT_REG_BINARY, std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"TWENTYEIGHT", KVT_REG_BINARY, std::vector<uint8_t>(good.begin(), good.begin() + 28)},
        {"FORTY", KVT_REG_BINARY, std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"CUT", KVT_REG_BINARY, std::vector<uint8_t>(good.begin(), good.begin() + 32)},
        {"CHANGED", KVT_REG_BINARY, changed},
        {"DIGEST", KVT_REG_BINARY, digestChanged},
        {"ASTEXT", KVT_REG_SZ, good},
        {"ASDWORD", KVT_REG_DWORD, {1, 2, 3, 4}},
        {"ZEROS", KVT_REG_BINARY, std::vector<uint8_t>(44, 0)},
    };
    for (const Case& c : cases) {
        putValue(c.name, c.type, c.data);
        EXPECT_FALSE(store_.load(c.name)) << c.name;
    }
    EXPECT_TRUE(store_.load("GOOD"));
}

TEST_F(SettingsStoreTest, DeviceNamesOfAnyLengthAndBytes) {
    // The names cover a 300-character name, bytes above 0x7F and control bytes, a backslash and
    // the empty name; each must round-trip.
    const std::vector<std::string> names = {std::string(300, 'n'), "\xFF\x01\x7F name", "a\\b", "", "dev1"};
    for (const std::string& name : names) {
        store_.save(withPassword(name, "pw"));
        const auto loaded = store_.load(name);
        ASSERT_TRUE(loaded) << name;
        EXPECT_EQ(loaded->password(), "pw") << name;
    }
    // A name with a NUL byte cannot be a registry value name.
    const std::string withNul("DEV\0X", 5);
    // The name with a NUL cannot be loaded, and nothing can be found under the part before the NUL
    // either.
    store_.save(withPassword(withNul, "pw"));
    EXPECT_FALSE(store_.load(withNul));
    EXPECT_FALSE(store_.load("DEV"));
    store_.remove(withNul);
}

TEST_F(SettingsStoreTest, ValuesDependOnTheComputerIdentifier) {
    store_.save(withPassword("DEV", "pw"));

    // The same GUID without its brace gives the same key.
    setPcGuid("01234567-89ab-cdef-0123-456789abcdef");
    // A new key source is needed each time, because keys_ has kept the key it computed for the
    // first GUID.
    SettingsKeySource sameKeys(netvan::platformSettingsKeyServices());
    EXPECT_TRUE(SettingsStore(sameKeys).load("DEV"));

    // A different first group gives another key, so the stored value no longer decodes.
    setPcGuid("{11111111-89AB-CDEF-0123-456789ABCDEF}");
    SettingsKeySource otherKeys(netvan::platformSettingsKeyServices());
    EXPECT_FALSE(SettingsStore(otherKeys).load("DEV"));

    // 35 characters do not convert: the identifier half is zero.
    setPcGuid("01234567-89AB-CDEF-0123-456789ABCDE");
    SettingsKeySource shortKeys(netvan::platformSettingsKeyServices());
    // The identifier half of this key differs from the one used at save time, so the load fails.
    EXPECT_FALSE(SettingsStore(shortKeys).load("DEV"));
}

TEST_F(SettingsStoreTest, NothingStoredWhenTheUserHiveCannotBeMade) {
    // The user hive is given a path below a plain file, so it cannot be made. Save then stores
    // nothing, and load and list find nothing.
    hives_.set("KVT_REGISTRY_USER", hives_.folder().file("plain/registry.db"));
    std::ofstream(hives_.folder().file("plain")) << "x";
    store_.save(withPassword("DEV", "pw"));
    EXPECT_FALSE(store_.load("DEV"));
    EXPECT_TRUE(store_.list().empty());
}

}  // namespace
