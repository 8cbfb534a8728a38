/*
 * Checks module lookup and dynamic loading. An address is mapped to the file of the module that
 * holds it, and symbols are searched either in one loaded library or across every loaded module.
 * The test program and the platform library are expected in KVT_BIN_DIR, and paths are compared
 * after links are resolved. Failed lookups give -1 or nullptr.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "kvt/platform.h"

namespace {

// Resolves links so the path compares with the lookup's result; when realpath fails, the input
// comes back unchanged.
std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// An empty function whose only use is an address inside the test program itself.
void function_of_this_program() {}

TEST(ModulePath, ProgramAndLibraryAreFoundBesideEachOther) {
    char dir[PATH_MAX];
    ASSERT_GT(kvt_module_dir(reinterpret_cast<const void*>(&function_of_this_program), dir, sizeof dir), 0);
    EXPECT_EQ(std::string(dir), real_path(KVT_BIN_DIR));

    char path[PATH_MAX];
    const int length = kvt_module_path(reinterpret_cast<const void*>(&GetTickCount), path, sizeof path);
    ASSERT_GT(length, 0);
    const std::string library(path, static_cast<size_t>(length));
    // rfind from position 0 checks only for a prefix, so any text after the library's name is
    // accepted.
    EXPECT_EQ(library.rfind(real_path(KVT_BIN_DIR) + "/libkvtplatform.so", 0), 0u) << library;
}

TEST(ModulePath, RefusesShortBuffersAndUnknownAddresses) {
    char small[4];
    // Four bytes cannot hold the folder, so the call fails with -1.
    EXPECT_EQ(kvt_module_dir(reinterpret_cast<const void*>(&GetTickCount), small, sizeof small), -1);
    char path[PATH_MAX];
    EXPECT_EQ(kvt_module_path(nullptr, path, sizeof path), -1);
    int on_the_stack = 0;
    // A stack address belongs to no loaded module.
    EXPECT_EQ(kvt_module_path(&on_the_stack, path, sizeof path), -1);
}

TEST(Library, MissingFileLoadsNothing) {
    EXPECT_EQ(kvt_library_load(KVT_BIN_DIR "/no-such-library.so"), nullptr);
    EXPECT_EQ(kvt_library_load(""), nullptr);
    EXPECT_EQ(kvt_library_load(nullptr), nullptr);
    EXPECT_EQ(kvt_library_symbol(nullptr, "socket"), nullptr);
}

TEST(Library, LocallyLoadedSymbolsAreFoundWithoutLoading) {
    // Before libws2_32 is loaded, its symbol is not found anywhere.
    EXPECT_EQ(kvt_loaded_symbol("WSAIoctl"), nullptr);
    void* library = kvt_library_load(KVT_BIN_DIR "/libws2_32.so");
    ASSERT_NE(library, nullptr);
    void* startup = kvt_library_symbol(library, "WSAStartup");
    EXPECT_NE(startup, nullptr);
    EXPECT_EQ(kvt_library_symbol(library, "no_such_function"), nullptr);
    // Found only in its dependencies (libkvtplatform, the C library): not its own.
    EXPECT_EQ(kvt_library_symbol(library, "kvt_event_create"), nullptr);
    EXPECT_EQ(kvt_library_symbol(library, "memcpy"), nullptr);
    // Local binding keeps it out of the global scope; the search still finds it.
    EXPECT_EQ(kvt_loaded_symbol("WSAStartup"), startup);
    // The search over all modules also reaches libkvtplatform, which the lookup through the
    // library handle did not.
    EXPECT_NE(kvt_loaded_symbol("kvt_event_create"), nullptr);
    EXPECT_EQ(kvt_loaded_symbol("no_such_function_anywhere"), nullptr);
    kvt_library_free(library);
}

}  // namespace
