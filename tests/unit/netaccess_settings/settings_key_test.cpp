// The settings key: key file in the settings folder plus the computer's
// identifier, with the key file's sharing, replacement and fallback rules.
#include <fcntl.h>
#include <kvt/posix_net.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kvt/test/temp_folder.h"
#include "settings/settings_key.h"

namespace {

namespace fs = std::filesystem;
using netvan::GuidBytes;
using netvan::SettingsKey;

// The two GUIDs differ, so each test can tell which half of the key came from the key file and
// which from the computer identifier.
const GuidBytes kPc = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const GuidBytes kNew = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                        0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

// The 32-byte key is the first GUID followed by the second. In these tests the key file part comes
// first and the identifier second.
SettingsKey joined(const GuidBytes& first, const GuidBytes& second) {
    SettingsKey key{};
    std::copy(first.begin(), first.end(), key.begin());
    std::copy(second.begin(), second.end(), key.begin() + 16);
    return key;
}

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the first 16 bytes; the caller must pass at least that many.
GuidBytes asGuid(const std::string& bytes) {
    GuidBytes guid{};
    std::copy_n(bytes.begin(), 16, guid.begin());
    return guid;
}

// The services read the fixture's fields when they are called, so a test can change common_ or pc_
// after construction and count how often the folder and the identifier are asked for.
class SettingsKeyTest : public ::testing::Test {
  protected:
    SettingsKeyTest() {
        services_.commonFolder = [this]() -> std::optional<std::string> {
            ++folderCalls_;
            return common_;
        };
        services_.pcIdentifier = [this]() -> std::optional<GuidBytes> {
            ++pcCalls_;
            return pc_;
        };
        // Any key file that gets made therefore holds kNew.
        services_.newGuid = [] { return std::optional<GuidBytes>(kNew); };
        // Sleep only adds up the requested pauses, so retries cost no time and can be checked.
        services_.sleep = [this](unsigned ms) { slept_ += ms; };
        services_.attempts = 3;
    }

    // The key file is kvt.upk inside the settings folder below the common folder.
    std::string keyFile() const { return netvan::settingsFolderBelow(common_) + "/kvt.upk"; }
    // Makes the settings folder if needed, writes the bytes, then sets the mode, so a read-only
    // file can be planted.
    void writeKeyFile(const std::string& bytes, mode_t mode = 0644) {
        fs::create_directories(netvan::settingsFolderBelow(common_));
        std::ofstream(keyFile(), std::ios::binary) << bytes;
        ::chmod(keyFile().c_str(), mode);
    }

    // folder_ is declared before common_, which is built from its path; reversing the two would
    // read an unconstructed member.
    kvt::test::TempFolder folder_{"kvt-settings-key"};
    std::string common_ = folder_.path().string();
    std::optional<GuidBytes> pc_ = kPc;
    netvan::SettingsKeyServices services_;
    int folderCalls_ = 0;
    int pcCalls_ = 0;
    unsigned slept_ = 0;
};

TEST_F(SettingsKeyTest, FirstUseMakesTheKeyFileAndTheFolders) {
    netvan::SettingsKeySource source(services_);
    // With no key file, a new one is written with the new GUID, the key joins it with the
    // identifier, and nothing sleeps.
    EXPECT_EQ(source.key(), joined(kNew, kPc));
    EXPECT_EQ(fileBytes(keyFile()), std::string(kNew.begin(), kNew.end()));
    // The settings folder is kvt/Common/Settings below the common folder.
    EXPECT_TRUE(fs::is_directory(common_ + "/kvt/Common/Settings"));
    EXPECT_EQ(slept_, 0u);
}

// A 16-byte file is used as it is: its bytes, its content and its read-only mode all stay
// unchanged.
TEST_F(SettingsKeyTest, KeyFileOfSixteenBytesIsUsedEvenWhenReadOnly) {
    const std::string existing(16, '\x5A');
    writeKeyFile(existing, 0444);
    netvan::SettingsKeySource source(services_);
    EXPECT_EQ(source.key(), joined(asGuid(existing), kPc));
    EXPECT_EQ(fileBytes(keyFile()), existing);
    struct stat info {};
    ASSERT_EQ(::stat(keyFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
}

TEST_F(SettingsKeyTest, KeyFileOfAnotherLengthIsReplaced) {
    // Every length other than 16, zero included, is replaced by a fresh file, whether or not the
    // old file was read-only.
    for (const std::size_t length : {0u, 15u, 17u, 64u}) {
        for (const mode_t mode : {0644u, 0444u}) {
            writeKeyFile(std::string(length, 'q'), mode);
            netvan::SettingsKeySource source(services_);
            EXPECT_EQ(source.key(), joined(kNew, kPc)) << length << " " << mode;
            EXPECT_EQ(fileBytes(keyFile()), std::string(kNew.begin(), kNew.end()));
            struct stat info {};
            ASSERT_EQ(::stat(keyFile().c_str(), &info), 0);
            // A read-only file got its owner's write bit back to be replaced.
            EXPECT_NE(info.st_mode & S_IWUSR, 0u) << length << " " << mode;
        }
    }
}

// When the settings folder cannot be reached, the key uses the identifier for both halves. The
// three routes are a missing common folder (which is not made), a common folder that is a plain
// file, and no common folder at all.
TEST_F(SettingsKeyTest, NoSettingsFolderFallsBackOnTheIdentifierTwice) {
    common_ = folder_.file("missing");
    netvan::SettingsKeySource missingFolder(services_);
    EXPECT_EQ(missingFolder.key(), joined(kPc, kPc));
    EXPECT_FALSE(fs::exists(common_));

    // The settings folder cannot be made below a file.
    std::ofstream(folder_.file("plain")) << "x";
    common_ = folder_.file("plain");
    netvan::SettingsKeySource blocked(services_);
    EXPECT_EQ(blocked.key(), joined(kPc, kPc));

    services_.commonFolder = [] { return std::optional<std::string>(); };
    netvan::SettingsKeySource noFolder(services_);
    EXPECT_EQ(noFolder.key(), joined(kPc, kPc));
}

// While another descriptor holds the lock, the source keeps retrying with pauses and then falls
// back to the identifier twice. Once the holder is closed, a new source reads the file.
TEST_F(SettingsKeyTest, KeyFileLockedByAWriterIsWaitedForThenFallsBack) {
    writeKeyFile(std::string(16, '\x11'));
    const int holder = ::open(keyFile().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(kvt_file_lock(holder, 1), 0);
    netvan::SettingsKeySource source(services_);
    EXPECT_EQ(source.key(), joined(kPc, kPc));
    // Two passes, each a read and (in the first) a make, retried 3 times.
    EXPECT_GE(slept_, 2u * 2u * services_.pauseMs);
    ::close(holder);

    netvan::SettingsKeySource later(services_);
    EXPECT_EQ(later.key(), joined(asGuid(std::string(16, '\x11')), kPc));
}

// After the first key() the key is kept. A changed key file and a second call make no new
// identifier request.
TEST_F(SettingsKeyTest, KeyIsCachedUnlessAllZero) {
    netvan::SettingsKeySource source(services_);
    const SettingsKey first = source.key();
    writeKeyFile(std::string(16, '\x22'));
    EXPECT_EQ(source.key(), first);
    EXPECT_EQ(pcCalls_, 1);

    // Without folder and identifier the key is all zero and computed again.
    services_.commonFolder = [this]() -> std::optional<std::string> {
        ++folderCalls_;
        return std::nullopt;
    };
    pc_.reset();
    netvan::SettingsKeySource empty(services_);
    // An all-zero key is not kept, so each key() asks for the identifier again: one call earlier
    // plus two here gives 3.
    EXPECT_EQ(empty.key(), SettingsKey{});
    EXPECT_EQ(empty.key(), SettingsKey{});
    EXPECT_EQ(pcCalls_, 3);
}

}  // namespace
