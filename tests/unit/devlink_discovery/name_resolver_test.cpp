// The name resolver and its file: the stored form, the limits of what is
// read, the locks between processes, and the memory-only mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <kvt/posix_net.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

#include "fake_clock.h"
#include "resolver/name_resolver.h"
#include "temp_folder.h"

namespace kltcp::testing {
namespace {

// Each test gets a fresh temporary folder, a path inside it, a fake clock and a resolver bound to
// both. Members are built in declaration order, so the folder must come before the path and the
// path and clock before the resolver.
class NameResolverTest : public ::testing::Test {
  protected:
    // Returns the raw bytes of the file, so tests compare the exact stored text, line endings
    // included.
    std::string contents() const { return readFile(path); }

    TempFolder folder;
    std::string path = folder.file("NETCLNTS.INI");
    FakeClock clock;
    NameResolver resolver{path, clock};
};

TEST_F(NameResolverTest, UpdatesWriteTheProfileTextWithCrLf) {
    // Each update leaves one section per device in the order remembered. Each key line ends in CR
    // LF and each section ends in a blank CR LF line. An alias may itself be an address, as with
    // Other.
    resolver.remember("Dev", "rack7.lab", "127.0.0.5");
    resolver.remember("Other", "127.0.0.6", "127.0.0.6");
    EXPECT_EQ(contents(),
              "[Dev]\r\nalias=rack7.lab\r\nlastknownip=127.0.0.5\r\n\r\n"
              "[Other]\r\nalias=127.0.0.6\r\nlastknownip=127.0.0.6\r\n\r\n");
    EXPECT_EQ(resolver.entryOf("Dev"), (ResolverEntry{"rack7.lab", "127.0.0.5"}));
}

TEST_F(NameResolverTest, EveryUseReadsTheFileAfresh) {
    // A hand-written file with LF-only endings and text after the value still yields the alias
    // "first", so the trailing "// ..." part is not read as part of the alias.
    writeFile(path, "[Dev]\nalias=first  // written by hand\n");
    EXPECT_EQ(resolver.entryOf("Dev").alias, "first");
    // Spaces around the section header, the key line and the value are ignored.
    writeFile(path, "  [Dev]  \r\n  alias=second \r\n");
    EXPECT_EQ(resolver.entryOf("Dev").alias, "second");
    // A missing file gives an empty entry rather than an error.
    std::filesystem::remove(path);
    EXPECT_EQ(resolver.entryOf("Dev"), ResolverEntry{});
    // Another process's deletion is not undone by the next update.
    writeFile(path, "[Dev]\r\nalias=a\r\n\r\n[Gone]\r\nalias=b\r\n");
    // The resolver has now seen Gone. The file is then rewritten without it, and the update below
    // must start from the current file, not from what was read here, or Gone would come back.
    EXPECT_EQ(resolver.entryOf("Gone").alias, "b");
    writeFile(path, "[Dev]\r\nalias=a\r\n");
    resolver.updateLastKnownIp("Dev", "127.0.0.5");
    EXPECT_EQ(contents(), "[Dev]\r\nalias=a\r\nlastknownip=127.0.0.5\r\n\r\n");
}

TEST_F(NameResolverTest, FilesAboveTheSizeLimitCountAsEmpty) {
    const std::string section = "[Dev]\r\nalias=a\r\n";
    // The section is 16 bytes ("[Dev]\r\n" is 7, "alias=a\r\n" is 9), so this file is exactly
    // MaxSize bytes and is still read. The next file is one byte longer and is treated as empty.
    writeFile(path, section + std::string(ResolverFile::MaxSize - section.size(), ' '));
    EXPECT_EQ(resolver.entryOf("Dev").alias, "a");
    writeFile(path, section + std::string(ResolverFile::MaxSize - section.size() + 1, ' '));
    EXPECT_EQ(resolver.entryOf("Dev").alias, "");
}

TEST_F(NameResolverTest, BinaryJunkIsReadWithoutHarm) {
    // A fixed seed keeps the junk the same on every run.
    std::mt19937 random(7);
    std::string junk(ResolverFile::MaxSize, '\0');
    // random() % 255 + 1 lies in 1..255, so no byte is zero.
    for (char& c : junk) c = static_cast<char>(random() % 255 + 1);  // no NUL: all of it is parsed
    writeFile(path, junk + "\n[Dev]\nalias=after the junk\n");
    EXPECT_EQ(resolver.entryOf("Dev").alias, "");  // the file is over the limit
    // The shorter junk keeps the file under the limit, so the section after 60000 junk bytes is
    // still found.
    writeFile(path, junk.substr(0, 60000) + "\n[Dev]\nalias=after the junk\n");
    EXPECT_EQ(resolver.entryOf("Dev").alias, "after the junk");
    // Reading stops at the NUL at offset 100, so the section placed after it is not seen.
    junk[100] = '\0';
    writeFile(path, junk.substr(0, 50000) + "\n[Dev]\nalias=behind a NUL\n");
    EXPECT_EQ(resolver.entryOf("Dev").alias, "");
    // An update still succeeds over a junk file, and its entry can be read back.
    resolver.remember("Dev", "fresh", "127.0.0.5");
    EXPECT_EQ(resolver.entryOf("Dev").alias, "fresh");
}

TEST_F(NameResolverTest, ALockedFileIsAskedForAHundredTimesThenTreatedAsEmpty) {
    resolver.remember("Dev", "a", "127.0.0.5");
    const std::string before = contents();
    const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // Lock mode 1 held by another descriptor blocks the resolver. ReadersShareTheFile shows that
    // mode 0 does not.
    ASSERT_EQ(kvt_file_lock(holder, 1), 0);

    // The read gives up after LockAttempts tries. It pauses LockPauseMs on the fake clock between
    // tries, so LockAttempts - 1 sleeps are recorded, and then it returns an empty entry.
    EXPECT_EQ(resolver.entryOf("Dev"), ResolverEntry{});
    EXPECT_EQ(clock.sleeps,
              std::vector<std::uint32_t>(ResolverFile::LockAttempts - 1, ResolverFile::LockPauseMs));
    // An update that cannot get the lock is dropped: the file keeps its old text.
    resolver.remember("Dev", "b", "127.0.0.6");
    EXPECT_EQ(contents(), before);

    kvt_file_unlock(holder);
    close(holder);
    // After the lock is released the old alias "a" is still there, so the blocked update was not
    // kept for later.
    EXPECT_EQ(resolver.entryOf("Dev").alias, "a");
}

// An update writes a new file and renames it over the old one: whoever has the
// old file open still reads it whole (a crash while writing would leave it
// so), and nothing but the file itself is left in the folder.
TEST_F(NameResolverTest, AnUpdateReplacesTheFileInsteadOfWritingIntoIt) {
    resolver.remember("Dev", "a", "127.0.0.5");
    const std::string before = contents();
    // This descriptor is opened before the update and is still read after it.
    const int old = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old, 0);
    resolver.remember("Other", "b", "127.0.0.6");
    // The buffer is 16 bytes longer than the old text, so a file grown in place would show up as a
    // longer read.
    std::string oldText(before.size() + 16, '\0');
    const long got = kvt_file_read_at(old, oldText.data(), oldText.size(), 0);
    close(old);
    ASSERT_GE(got, 0);
    oldText.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(oldText, before);
    EXPECT_EQ(resolver.entryOf("Other").alias, "b");
    EXPECT_EQ(resolver.entryOf("Dev").alias, "a");
    int files = 0;
    // Counts every entry in the folder. Only the resolver file may remain.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST_F(NameResolverTest, ReadersShareTheFile) {
    resolver.remember("Dev", "a", "127.0.0.5");
    const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(kvt_file_lock(reader, 0), 0);
    // Sleeps recorded by the earlier update are cleared, so only waits during this read count.
    clock.sleeps.clear();
    EXPECT_EQ(resolver.entryOf("Dev").alias, "a");
    EXPECT_TRUE(clock.sleeps.empty());
    kvt_file_unlock(reader);
    close(reader);
}

TEST_F(NameResolverTest, OnlyRealChangesRewriteTheFile) {
    // Any rewrite would drop the trailing text and add a blank line, so an unchanged file proves
    // that no write took place.
    const std::string handWritten = "[Dev]\r\nalias=a   // kept as written\r\nlastknownip=127.0.0.5\r\n";
    writeFile(path, handWritten);
    // Deleting an unknown device reports false.
    EXPECT_FALSE(resolver.deleteDevice("Unknown"));
    resolver.updateLastKnownIp("Dev", "127.0.0.5");  // unchanged
    resolver.forgetLastKnownIp("Unknown");
    EXPECT_EQ(contents(), handWritten);

    writeFile(path, "[NoAlias]\r\nlastknownip=127.0.0.5\r\n");
    // A section without an alias line is not given a new address. Its old lastknownip stays.
    resolver.updateLastKnownIp("NoAlias", "127.0.0.6");
    EXPECT_EQ(resolver.entryOf("NoAlias").lastKnownIp, "127.0.0.5");

    writeFile(path, handWritten);
    EXPECT_TRUE(resolver.deleteDevice("Dev"));
    // Deleting the only section leaves empty file text.
    EXPECT_EQ(contents(), "");
}

TEST_F(NameResolverTest, ForgettingTheLastKnownAddressKeepsTheAlias) {
    resolver.remember("Dev", "rack7.lab", "127.0.0.5");
    resolver.forgetLastKnownIp("Dev");
    // Only the lastknownip line is removed. The section and its alias remain.
    EXPECT_EQ(contents(), "[Dev]\r\nalias=rack7.lab\r\n\r\n");
}

TEST_F(NameResolverTest, AfterTakingOverResolverDataTheFileIsLeftAlone) {
    resolver.remember("Dev", "a", "127.0.0.5");
    const std::string before = contents();

    // Taking over a text switches the resolver to memory only. Every later change applies in
    // memory, and the file is neither written nor read again.
    resolver.takeOverText("New", "[New]\r\nalias=newhost\r\nlastknownip=127.0.0.9\r\n");
    EXPECT_TRUE(resolver.memoryOnly());
    resolver.remember("Dev", "b", "127.0.0.6");
    resolver.deleteDevice("Dev");
    resolver.updateLastKnownIp("New", "127.0.0.10");
    EXPECT_EQ(contents(), before);
    std::filesystem::remove(path);
    // The address update of New is kept in memory, and it is still there after the file is
    // removed.
    EXPECT_EQ(resolver.entryOf("New"), (ResolverEntry{"newhost", "127.0.0.10"}));
    // Dev was remembered and then deleted in memory, so it is gone.
    EXPECT_EQ(resolver.entryOf("Dev"), ResolverEntry{});
    // No change recreates the removed file.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(NameResolverTest, ThreadsOfOneProcessShareTheResolver) {
    // Each thread works on its own section for 200 rounds. The address varies with i % 250, which
    // keeps the last part below 250. Each round ends by forgetting the address.
    const auto work = [&](const std::string& name) {
        for (int i = 0; i < 200; ++i) {
            resolver.remember(name, "host", "127.0.0." + std::to_string(i % 250));
            resolver.entryOf(name);
            resolver.forgetLastKnownIp(name);
        }
    };
    std::thread first(work, "One");
    std::thread second(work, "Two");
    first.join();
    second.join();
    // Both sections survive with alias "host" and no address, so neither thread's rewrite lost the
    // other's section.
    EXPECT_EQ(resolver.entryOf("One"), (ResolverEntry{"host", ""}));
    EXPECT_EQ(resolver.entryOf("Two"), (ResolverEntry{"host", ""}));
}

TEST(ResolverText, TakingOverFollowsTheText) {
    struct Case {
        const char* what;
        std::string text;
        ResolverEntry expected;
    } const cases[] = {
        {"alias and address", "[Dev]\r\nalias=host\r\nlastknownip=127.0.0.7\r\n", {"host", "127.0.0.7"}},
        {"alias only drops the address", "[Dev]\r\nalias=host\r\n", {"host", ""}},
        {"no alias forgets the device", "[Dev]\r\nlastknownip=127.0.0.7\r\n", {}},
        {"another device's text forgets it", "[Other]\r\nalias=host\r\n", {}},
        {"empty text forgets it", "", {}},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        // An empty path gives a resolver without a file.
        NameResolver resolver("", clock);
        // Each case starts from an entry with both an alias and an address. The second text then
        // replaces that entry whole.
        resolver.takeOverText("Dev", "[Dev]\r\nalias=old\r\nlastknownip=127.0.0.1\r\n");
        resolver.takeOverText("Dev", c.text);
        EXPECT_EQ(resolver.entryOf("Dev"), c.expected) << c.what;
    }
}

TEST(ResolverText, HasTheFileForm) {
    // Unlike the file, the text has no trailing blank line. An entry without an alias formats as
    // empty text, and the last line checks that parsing undoes formatting.
    EXPECT_EQ(formatResolverText("Dev", {"host", "127.0.0.7"}),
              "[Dev]\r\nalias=host\r\nlastknownip=127.0.0.7\r\n");
    EXPECT_EQ(formatResolverText("Dev", {"host", ""}), "[Dev]\r\nalias=host\r\n");
    EXPECT_EQ(formatResolverText("Dev", {"", "127.0.0.7"}), "");
    EXPECT_EQ(parseResolverText("Dev", formatResolverText("Dev", {"h", "127.0.0.7"})),
              (ResolverEntry{"h", "127.0.0.7"}));
}

}  // namespace
}  // namespace kltcp::testing
