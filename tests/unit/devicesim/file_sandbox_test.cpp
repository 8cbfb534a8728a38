/*
 * Exercises FileSandbox, which maps device paths to host paths under one root directory. Each test
 * gets a fresh scratch folder from SetUp, with a sandbox opened on its "root" child and an
 * "outside" sibling that escape attempts can aim at. The tests check several rules of resolve.
 * Slashes and backslashes both separate components, and dot components collapse by text. A path
 * that climbs above the root, is empty, or holds a NUL byte is refused with a reason. Symbolic
 * links are followed only while they land inside the root. A final test checks that open creates
 * and normalises its root.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kvt/devsim/file_sandbox.h"

namespace kvt::devsim {
namespace {
namespace fs = std::filesystem;

// A scratch folder holding the device root and a neighbour outside it.
class DevsimSandbox : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "devsim-sandbox-XXXXXX").string();
        // mkdtemp replaces the six X's inside the writable buffer and returns null on failure, so
        // the assertion stops the fixture before a path is built from an unfilled pattern.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The canonical form resolves links in the temporary directory's own path, so expected
        // values built from scratch_ can match what resolve returns.
        scratch_ = fs::canonical(pattern);
        std::string error;
        auto opened = FileSandbox::open(scratch_ / "root", error);
        ASSERT_TRUE(opened) << error;
        // The sandbox comes from open, so the fixture keeps it in an optional and moves the opened
        // value in.
        sandbox_.emplace(std::move(*opened));
        fs::create_directories(scratch_ / "outside");
        fs::create_directories(scratch_ / "root" / "mnt" / "intern");
    }
    // remove_all deletes symbolic links themselves, not their targets, so links to /etc/passwd or
    // elsewhere leave those targets alone.
    void TearDown() override { fs::remove_all(scratch_); }

    fs::path root() const { return scratch_ / "root"; }

    fs::path scratch_;
    std::optional<FileSandbox> sandbox_;
};

// below_root is the expected part under root(); an empty string means root() itself.
struct Mapping {
    const char* device_path;
    const char* below_root;
};

TEST_F(DevsimSandbox, DevicePathsMapBelowTheRoot) {
    // Only a component exactly equal to ".." climbs. So "x..y" and "..." stay ordinary names, and
    // "/mnt/intern/..\\.." climbs back from mnt/intern to the root exactly, which is allowed.
    for (const Mapping& m : {
             Mapping{"/mnt/intern/x.txt", "mnt/intern/x.txt"},
             Mapping{"\\mnt\\intern\\x", "mnt/intern/x"},
             Mapping{"mnt/intern/x", "mnt/intern/x"},
             Mapping{"\\klifpc1.exe", "klifpc1.exe"},
             Mapping{"/opt/kvt/zorfixd", "opt/kvt/zorfixd"},
             Mapping{"//mnt///intern/./x", "mnt/intern/x"},
             Mapping{"/mnt/intern/../pcmcia/y", "mnt/pcmcia/y"},
             Mapping{"/mnt/intern/..", "mnt"},
             Mapping{"/a/b/../../c", "c"},
             Mapping{"/", ""},
             Mapping{"\\", ""},
             Mapping{"/mnt/intern/..\\..", ""},
             Mapping{"/mnt/x..y/...", "mnt/x..y/..."},
         }) {
        std::string why;
        const auto path = sandbox_->resolve(m.device_path, &why);
        ASSERT_TRUE(path) << m.device_path << ": " << why;
        // Appending "" would leave a trailing separator, which std::filesystem compares unequal to
        // the bare root.
        const fs::path expected = *m.below_root ? root() / m.below_root : root();
        EXPECT_EQ(*path, expected) << m.device_path;
    }
}

TEST_F(DevsimSandbox, NoPathLeavesTheRoot) {
    using namespace std::string_literals;
    // The s literals keep embedded NUL bytes that a const char* would cut short. For example,
    // "a/b/../../../x" goes down two components and up three, one level above the root.
    for (const std::string& device_path : {
             "../../etc/passwd"s,
             "/../etc/passwd"s,
             ".."s,
             "/.."s,
             "/mnt/intern/../../.."s,
             "/mnt/intern/../../../etc/passwd"s,
             "a/b/../../../x"s,
             "..\\..\\etc\\passwd"s,
             "\\mnt\\intern\\..\\..\\..\\x"s,
             "/mnt/intern/..\\../../outside"s,
             "./../outside"s,
             ""s,
             "/mnt/intern/x\0/../../../../etc/passwd"s,
             "\0"s,
             "/mnt/intern/x.txt\0"s,
         }) {
        std::string why;
        const auto path = sandbox_->resolve(device_path, &why);
        // value_or shows which path a wrongly accepted input produced.
        EXPECT_FALSE(path) << "'" << device_path << "' gave " << path.value_or("");
        EXPECT_FALSE(why.empty());
    }
}

TEST_F(DevsimSandbox, SymbolicLinksMustStayInside) {
    fs::create_directory_symlink(scratch_ / "outside", root() / "mnt" / "escape");
    // From root/mnt/intern, "../../.." lands on scratch_, one level above the root.
    fs::create_directory_symlink("../../..", root() / "mnt" / "intern" / "up");
    fs::create_directory_symlink("../..", root() / "mnt" / "intern" / "top");
    fs::create_symlink("/etc/passwd", root() / "mnt" / "intern" / "passwd");
    // The target does not exist yet, and the link is still refused because it points outside.
    fs::create_symlink(scratch_ / "outside" / "new.txt", root() / "mnt" / "intern" / "dangling");
    fs::create_directory_symlink(root() / "mnt" / "intern", root() / "data");
    fs::create_directory_symlink("intern", root() / "mnt" / "alias");

    // Every refusal here must give a reason naming a symbolic link, not a generic climb error.
    for (const char* device_path :
         {"/mnt/escape", "/mnt/escape/file.txt", "/mnt/intern/up/outside", "/mnt/intern/up",
          "/mnt/intern/passwd", "/mnt/intern/dangling", "\\mnt\\escape\\x"}) {
        std::string why;
        EXPECT_FALSE(sandbox_->resolve(device_path, &why)) << device_path;
        EXPECT_NE(why.find("symbolic link"), std::string::npos) << device_path << ": " << why;
    }
    // Links that stay inside are followed.
    EXPECT_EQ(sandbox_->resolve("/data/x.txt"), root() / "mnt" / "intern" / "x.txt");
    EXPECT_EQ(sandbox_->resolve("/mnt/alias/x.txt"), root() / "mnt" / "intern" / "x.txt");
    // "top" is "../.." from mnt/intern, which is the root itself, so y ends up directly below it.
    EXPECT_EQ(sandbox_->resolve("/mnt/intern/top/y"), root() / "y");
}

TEST_F(DevsimSandbox, RootIsCreatedAndMadeAbsolute) {
    std::string error;
    // open normalises "a/b/../c" to a/c and creates the missing directories.
    const auto nested = FileSandbox::open(scratch_ / "a" / "b" / ".." / "c", error);
    ASSERT_TRUE(nested) << error;
    EXPECT_EQ(nested->root(), scratch_ / "a" / "c");
    EXPECT_TRUE(fs::is_directory(nested->root()));

    std::ofstream(scratch_ / "plain-file") << "x";
    // A plain file where the root should be is refused with a message.
    EXPECT_FALSE(FileSandbox::open(scratch_ / "plain-file", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kvt::devsim
