#include "fixtool/library_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(LibraryDirectory, FolderOfTheObjectThatExportsTheSymbol) {
    // The platform library is linked into this test and lies in the bin folder.
    const std::optional<std::string> folder = fixtool::loadedLibraryDirectory("kvt_module_dir");
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(std::filesystem::equivalent(*folder, KVT_BIN_DIR)) << *folder;
}

TEST(LibraryDirectory, NoneForASymbolThatNothingExports) {
    EXPECT_FALSE(fixtool::loadedLibraryDirectory("fixtool_no_such_symbol_anywhere").has_value());
}

}  // namespace
