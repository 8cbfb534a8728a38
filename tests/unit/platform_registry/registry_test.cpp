// The registry store over real hive files in a temporary folder.
#include <kvt/registry.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kvt/test/child_process.h"
#include "kvt/test/hive_environment.h"

namespace {

constexpr const char* kKey = "Software\\kvt Measurement and Control\\kvt DEVICES";

// Copies the characters of text into a byte vector. A string_view built with an explicit length
// keeps embedded NULs, so ("hello\0", 6) gives six bytes.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The helpers record every handle they obtain in open_, so TearDown closes them all. Handles that
// tests get straight from the kvt_reg_* calls are not recorded.
class RegistryTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (kvt_hkey key : open_) kvt_reg_close_key(key);
    }
    // Expects kvt_reg_create_key to succeed. It defaults to kKey in the current-user hive, which
    // is what most tests want.
    kvt_hkey create(const char* path = kKey, kvt_hive hive = KVT_HKEY_CURRENT_USER) {
        kvt_hkey key = nullptr;
        EXPECT_EQ(kvt_reg_create_key(hive, path, &key), 0);
        open_.push_back(key);
        return key;
    }
    // expected lets a test demand a failure code, such as NOT_FOUND. Only a non-null handle is
    // recorded for closing.
    kvt_hkey open(const char* path, int writable, int32_t expected = 0) {
        kvt_hkey key = nullptr;
        EXPECT_EQ(kvt_reg_open_key(KVT_HKEY_CURRENT_USER, path, writable, &key), expected);
        if (key != nullptr) open_.push_back(key);
        return key;
    }
    // Reads a value in two calls. The first passes null data so that size receives the stored
    // length. The second reads into a buffer of exactly that length. If a type pointer is given,
    // it is filled by both calls.
    std::vector<uint8_t> query(kvt_hkey key, const char* name, uint32_t* type = nullptr) {
        uint32_t size = 0;
        EXPECT_EQ(kvt_reg_query_value(key, name, type, nullptr, &size), 0);
        std::vector<uint8_t> data(size);
        EXPECT_EQ(kvt_reg_query_value(key, name, type, data.data(), &size), 0);
        return data;
    }

    // Supplies the hive file paths (userHive, machineHive) and set() for environment variables
    // used by the location test.
    kvt::test::HiveEnvironment hives_;
    std::vector<kvt_hkey> open_;
};

TEST_F(RegistryTest, TypedValuesRoundTripAcrossHandles) {
    // stored is what is written and read is what a query must return. They differ only for text
    // stored without a trailing NUL.
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> read;
    };
    // Every value goes through the text or binary path at least once, including the default value
    // (empty name) and a name containing bytes above 0x7F. Empty text reads back as a single NUL,
    // while empty binary stays empty.
    const std::vector<Case> cases = {
        {"text", KVT_REG_SZ, bytes(std::string_view("hello\0", 6)), bytes(std::string_view("hello\0", 6))},
        // A text without its NUL reads back terminated.
        {"bare text", KVT_REG_SZ, bytes("abc"), bytes(std::string_view("abc\0", 4))},
        {"empty text", KVT_REG_SZ, {}, {0}},
        {"binary", KVT_REG_BINARY, {0, 1, 0xFF, 0, 0x80}, {0, 1, 0xFF, 0, 0x80}},
        {"empty binary", KVT_REG_BINARY, {}, {}},
        {"dword", KVT_REG_DWORD, {0x78, 0x56, 0x34, 0x12}, {0x78, 0x56, 0x34, 0x12}},
        {"", KVT_REG_SZ, bytes(std::string_view("default\0", 8)), bytes(std::string_view("default\0", 8))},
        {"\xC4\xFF name", KVT_REG_BINARY, {7}, {7}},
    };
    // All values are written through one handle before a second handle reads them, so the data
    // must reach the hive rather than stay in the writer's handle.
    kvt_hkey writer = create();
    for (const Case& c : cases) {
        ASSERT_EQ(kvt_reg_set_value(writer, c.name, c.type, c.stored.data(), static_cast<uint32_t>(c.stored.size())), 0)
            << c.name;
    }
    // Opened read-only under a path whose capitals differ from kKey, so key lookup must ignore
    // case.
    kvt_hkey reader = open("software\\KVT measurement and control\\kvt devices", 0);
    for (const Case& c : cases) {
        uint32_t type = 0;
        EXPECT_EQ(query(reader, c.name, &type), c.read) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    // NULL is the default value too.
    EXPECT_EQ(query(reader, nullptr), bytes(std::string_view("default\0", 8)));
}

TEST_F(RegistryTest, OverwriteKeepsEnumerationPlaceAndNameMatchIgnoresCase) {
    kvt_hkey key = create();
    const uint8_t one[] = {1};
    const uint8_t two[] = {2, 2};
    ASSERT_EQ(kvt_reg_set_value(key, "First", KVT_REG_BINARY, one, 1), 0);
    ASSERT_EQ(kvt_reg_set_value(key, "Second", KVT_REG_BINARY, one, 1), 0);
    // "FIRST" matches "First" regardless of case, so this replaces that value instead of adding a
    // third. The stored name takes the new spelling and the data becomes two bytes.
    ASSERT_EQ(kvt_reg_set_value(key, "FIRST", KVT_REG_BINARY, two, 2), 0);

    std::vector<std::string> names;
    // Enumerates by index from 0 until KVT_REG_ERROR_NO_MORE_ITEMS, which marks the end rather
    // than a failure.
    for (uint32_t index = 0;; ++index) {
        char name[32];
        uint32_t nameSize = sizeof name;
        uint32_t type = 0;
        uint8_t data[8];
        uint32_t size = sizeof data;
        const int32_t result = kvt_reg_enum_value(key, index, name, &nameSize, &type, data, &size);
        if (result == KVT_REG_ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(result, 0);
        EXPECT_EQ(nameSize, std::strlen(name));
        EXPECT_EQ(type, static_cast<uint32_t>(KVT_REG_BINARY));
        names.emplace_back(name);
        // Index 0 is the overwritten value, so its data size must be the new two bytes.
        if (index == 0) {
            EXPECT_EQ(size, 2u);
        }
    }
    // The replaced value keeps its first place, ahead of "Second".
    EXPECT_EQ(names, (std::vector<std::string>{"FIRST", "Second"}));
}

TEST_F(RegistryTest, DeleteAndMissingKeysAndValues) {
    kvt_hkey key = create();
    const uint8_t one[] = {1};
    ASSERT_EQ(kvt_reg_set_value(key, "gone", KVT_REG_BINARY, one, 1), 0);
    // Deleting by name also ignores case.
    EXPECT_EQ(kvt_reg_delete_value(key, "GONE"), 0);
    uint32_t size = 0;
    EXPECT_EQ(kvt_reg_query_value(key, "gone", nullptr, nullptr, &size), KVT_REG_ERROR_NOT_FOUND);
    EXPECT_EQ(kvt_reg_delete_value(key, "gone"), KVT_REG_ERROR_NOT_FOUND);
    char name[8];
    uint32_t nameSize = sizeof name;
    // A key with no values gives NO_MORE_ITEMS already at index 0.
    EXPECT_EQ(kvt_reg_enum_value(key, 0, name, &nameSize, nullptr, nullptr, nullptr), KVT_REG_ERROR_NO_MORE_ITEMS);

    // A sibling that was never created fails with NOT_FOUND. The helper records no handle for it.
    open("Software\\kvt Measurement and Control\\other", 0, KVT_REG_ERROR_NOT_FOUND);
    // A parent made on the way exists as a key of its own.
    EXPECT_NE(open("Software\\kvt Measurement and Control", 0), nullptr);
}

TEST_F(RegistryTest, MissingHiveFileIsNotFoundAndNotCreatedByReading) {
    kvt_hkey key = nullptr;
    // The machine hive file does not exist in this environment. Both a read-only and a writable
    // open must fail.
    EXPECT_EQ(kvt_reg_open_key(KVT_HKEY_LOCAL_MACHINE, kKey, 0, &key), KVT_REG_ERROR_NOT_FOUND);
    EXPECT_EQ(kvt_reg_open_key(KVT_HKEY_LOCAL_MACHINE, kKey, 1, &key), KVT_REG_ERROR_NOT_FOUND);
    struct stat info {};
    // A non-zero stat result shows that neither failed open created the file.
    EXPECT_NE(::stat(hives_.machineHive().c_str(), &info), 0);
}

TEST_F(RegistryTest, SmallBuffersGetMoreDataAndTheNeededSize) {
    kvt_hkey key = create();
    const std::vector<uint8_t> value(40, 0xAB);
    ASSERT_EQ(kvt_reg_set_value(key, "a rather long value name", KVT_REG_BINARY, value.data(), 40), 0);

    // One byte short of the 40 stored.
    uint8_t data[39];
    uint32_t size = sizeof data;
    EXPECT_EQ(kvt_reg_query_value(key, "a rather long value name", nullptr, data, &size), KVT_REG_ERROR_MORE_DATA);
    // On MORE_DATA, size returns the length actually needed.
    EXPECT_EQ(size, 40u);

    char shortName[4];
    uint32_t nameSize = sizeof shortName;
    EXPECT_EQ(kvt_reg_enum_value(key, 0, shortName, &nameSize, nullptr, nullptr, nullptr), KVT_REG_ERROR_MORE_DATA);
    EXPECT_EQ(nameSize, 25u);  // the name and its NUL

    char name[25];
    nameSize = sizeof name;
    size = sizeof data;
    // The name now fits, but the data buffer is still too small. The call still fails, and the
    // data size is reported.
    EXPECT_EQ(kvt_reg_enum_value(key, 0, name, &nameSize, nullptr, data, &size), KVT_REG_ERROR_MORE_DATA);
    EXPECT_EQ(size, 40u);
}

TEST_F(RegistryTest, RefusedArgumentsAndReadOnlyHandles) {
    kvt_hkey key = create();
    const uint8_t three[] = {1, 2, 3};
    // A leading, trailing or doubled backslash makes an empty path component.
    for (const char* path : {"\\Software", "Software\\", "Software\\\\x"}) {
        kvt_hkey none = nullptr;
        EXPECT_EQ(kvt_reg_create_key(KVT_HKEY_CURRENT_USER, path, &none), KVT_REG_ERROR_INVALID_PARAMETER) << path;
    }
    // A single 256-character component is refused.
    const std::string longName(256, 'k');
    kvt_hkey none = nullptr;
    EXPECT_EQ(kvt_reg_create_key(KVT_HKEY_CURRENT_USER, longName.c_str(), &none), KVT_REG_ERROR_INVALID_PARAMETER);
    // 3 is not one of the hive values the store accepts.
    EXPECT_EQ(kvt_reg_create_key(static_cast<kvt_hive>(3), kKey, &none), KVT_REG_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(kvt_reg_create_key(KVT_HKEY_CURRENT_USER, kKey, nullptr), KVT_REG_ERROR_INVALID_PARAMETER);

    // A DWORD must be exactly four bytes, so three are refused. 7 is not a type the store accepts,
    // and null data with a non-zero size is refused too.
    EXPECT_EQ(kvt_reg_set_value(key, "d", KVT_REG_DWORD, three, 3), KVT_REG_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(kvt_reg_set_value(key, "t", 7, three, 3), KVT_REG_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(kvt_reg_set_value(key, "n", KVT_REG_BINARY, nullptr, 3), KVT_REG_ERROR_INVALID_PARAMETER);
    uint8_t data[4];
    // Data without a size pointer is refused. A null handle gives INVALID_HANDLE instead of
    // INVALID_PARAMETER.
    EXPECT_EQ(kvt_reg_query_value(key, "x", nullptr, data, nullptr), KVT_REG_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(kvt_reg_query_value(nullptr, "x", nullptr, nullptr, nullptr), KVT_REG_ERROR_INVALID_HANDLE);
    EXPECT_EQ(kvt_reg_close_key(nullptr), KVT_REG_ERROR_INVALID_HANDLE);

    // writable = 0 gives a handle that refuses both writing and deleting with ACCESS_DENIED.
    kvt_hkey reader = open(kKey, 0);
    EXPECT_EQ(kvt_reg_set_value(reader, "x", KVT_REG_BINARY, three, 3), KVT_REG_ERROR_ACCESS_DENIED);
    EXPECT_EQ(kvt_reg_delete_value(reader, "x"), KVT_REG_ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, UserHiveIsPrivate) {
    create();
    struct stat info {};
    ASSERT_EQ(::stat(hives_.userHive().c_str(), &info), 0);
    // Only the owner may read or write the user hive file, and only the owner may enter its
    // folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The folder is the hive path up to its last '/'.
    const std::string folder = hives_.userHive().substr(0, hives_.userHive().rfind('/'));
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(RegistryTest, HiveFileLocations) {
    char path[512];
    ASSERT_GT(kvt_reg_hive_file(KVT_HKEY_CURRENT_USER, path, sizeof path), 0);
    // While the test environment is in place, the reported user hive is the file this fixture
    // uses.
    EXPECT_EQ(std::string(path), hives_.userHive());
    ::unsetenv("KVT_REGISTRY_USER");
    ::unsetenv("KVT_REGISTRY_MACHINE");
    // With the KVT_REGISTRY_* variables removed, the user hive lies under XDG_CONFIG_HOME: "/cfg"
    // + "/kvt/registry.db".
    hives_.set("XDG_CONFIG_HOME", "/cfg");
    ASSERT_GT(kvt_reg_hive_file(KVT_HKEY_CURRENT_USER, path, sizeof path), 0);
    EXPECT_STREQ(path, "/cfg/kvt/registry.db");
    // An empty XDG_CONFIG_HOME counts as unset, so the path falls back to HOME + "/.config".
    hives_.set("XDG_CONFIG_HOME", "");
    hives_.set("HOME", "/home/someone");
    ASSERT_GT(kvt_reg_hive_file(KVT_HKEY_CURRENT_USER, path, sizeof path), 0);
    EXPECT_STREQ(path, "/home/someone/.config/kvt/registry.db");
    // The machine hive has a fixed location that does not depend on these variables.
    ASSERT_GT(kvt_reg_hive_file(KVT_HKEY_LOCAL_MACHINE, path, sizeof path), 0);
    EXPECT_STREQ(path, "/var/lib/kvt/registry.db");
    // A 5-byte buffer cannot hold the path, so the call returns -1.
    EXPECT_EQ(kvt_reg_hive_file(KVT_HKEY_LOCAL_MACHINE, path, 5), -1);
}

TEST_F(RegistryTest, DamagedHiveFileIsReportedNotOverwritten) {
    {
        // Fills the machine hive with 4096 bytes of 'x', which SQLite cannot read as a database.
        std::filesystem::create_directories(std::filesystem::path(hives_.machineHive()).parent_path());
        FILE* file = std::fopen(hives_.machineHive().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string junk(4096, 'x');
        std::fwrite(junk.data(), 1, junk.size(), file);
        std::fclose(file);
    }
    kvt_hkey key = nullptr;
    const int32_t opened = kvt_reg_open_key(KVT_HKEY_LOCAL_MACHINE, kKey, 0, &key);
    // Either of the two damage codes is accepted for an unreadable file.
    EXPECT_TRUE(opened == KVT_REG_ERROR_BAD_DATABASE || opened == KVT_REG_ERROR_DAMAGED) << opened;
    // Creating a key fails with the same code instead of replacing the file.
    EXPECT_EQ(kvt_reg_create_key(KVT_HKEY_LOCAL_MACHINE, kKey, &key), opened);
    struct stat info {};
    ASSERT_EQ(::stat(hives_.machineHive().c_str(), &info), 0);
    // An unchanged size of 4096 shows the file was not rewritten.
    EXPECT_EQ(info.st_size, 4096);
}

// Another process holds the database's write lock: a change waits for the
// busy time, then reports the time-out; once the lock is gone it works.
TEST_F(RegistryTest, DatabaseLockedByAnotherProcessTimesOutThenRecovers) {
    // Writing a value first makes sure the user hive file exists before the child opens it.
    kvt_hkey key = create();
    const uint8_t one[] = {1};
    ASSERT_EQ(kvt_reg_set_value(key, "v", KVT_REG_BINARY, one, 1), 0);

    // The child opens the user hive and takes an exclusive transaction. Its "locked" line means
    // the lock is held.
    kvt::test::ChildProcess holder({KVT_BIN_DIR "/registry_lock_holder", hives_.userHive()});
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.readLine(), "locked");

    const auto start = std::chrono::steady_clock::now();
    // The write and the read each wait the busy time and then give KVT_REG_ERROR_TIMEOUT.
    EXPECT_EQ(kvt_reg_set_value(key, "v", KVT_REG_BINARY, one, 1), KVT_REG_ERROR_TIMEOUT);
    uint32_t size = 0;
    EXPECT_EQ(kvt_reg_query_value(key, "v", nullptr, nullptr, &size), KVT_REG_ERROR_TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Two waits were made, with 200 ms of slack. For example, a busy wait of 1000 ms would need at
    // least 1800 ms in total.
    EXPECT_GE(waited, std::chrono::milliseconds(2 * KVT_REG_BUSY_WAIT_MS - 200));

    // Exit status 0 means the holder rolled back and closed the database, so the lock is released
    // before the retries.
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(kvt_reg_set_value(key, "v", KVT_REG_BINARY, one, 1), 0);
    EXPECT_EQ(kvt_reg_query_value(key, "v", nullptr, nullptr, &size), 0);
}

// Four threads each create their own handle and write five distinct names "t-i". The key must then
// hold exactly 20 values.
TEST_F(RegistryTest, ThreadsAndHandlesWriteConcurrently) {
    constexpr int kThreads = 4;
    constexpr int kValues = 5;
    std::vector<std::thread> threads;
    std::vector<int32_t> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            kvt_hkey key = nullptr;
            if (const int32_t r = kvt_reg_create_key(KVT_HKEY_CURRENT_USER, kKey, &key); r != 0) {
                // Each thread writes only its own slot, so failures needs no lock. A slot keeps
                // the last non-zero result.
                failures[t] = r;
                return;
            }
            for (int i = 0; i < kValues; ++i) {
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                const uint8_t byte = static_cast<uint8_t>(i);
                if (const int32_t r = kvt_reg_set_value(key, name.c_str(), KVT_REG_BINARY, &byte, 1); r != 0) failures[t] = r;
            }
            kvt_reg_close_key(key);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int32_t>(kThreads, 0));
    kvt_hkey key = open(kKey, 0);
    char name[16];
    uint32_t nameSize = sizeof name;
    // With 20 values, index 19 must exist and index 20 must give NO_MORE_ITEMS. The 16-byte buffer
    // holds any "t-i" name.
    EXPECT_EQ(kvt_reg_enum_value(key, kThreads * kValues - 1, name, &nameSize, nullptr, nullptr, nullptr), 0);
    nameSize = sizeof name;
    EXPECT_EQ(kvt_reg_enum_value(key, kThreads * kValues, name, &nameSize, nullptr, nullptr, nullptr),
              KVT_REG_ERROR_NO_MORE_ITEMS);
}

}  // namespace
