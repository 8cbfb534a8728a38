/*
 * Loads a private copy of libkltcp20 for the discovery tests. The constructor makes a new
 * temporary folder, copies the listed library files from KVT_BIN_DIR into it, loads the copy, and
 * binds each export that KLTCP_DISCOVERY_TEST_EXPORTS names to a member pointer. The first step
 * that fails stops the constructor and leaves a message in error_, which tests check before any
 * call. The destructor removes the folder and leaves the library loaded. searchDevices turns the
 * search export's entries into a collection of name pairs.
 */
#include "loaded_device_link.h"

#include <gtest/gtest.h>
#include <kvt/platform.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kltcp::test {
namespace {

// The files of the device link and what it loads beside itself.
const char* const LibraryFiles[] = {"libkltcp20.so", "libws2_32.so", "libkvtplatform.so.2"};

}  // namespace

LoadedDeviceLink::LoadedDeviceLink() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvt-devlink-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why it gets the string's own writable buffer.
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a folder for the library";
        return;
    }
    folder_ = pattern;
    std::error_code failed;
    for (const char* file : LibraryFiles) {
        // The copy is loaded from folder_, so every file it loads from beside itself is copied
        // there too.
        std::filesystem::copy_file(std::filesystem::path(KVT_BIN_DIR) / file, folder_ / file, failed);
        if (failed) {
            error_ = std::string("cannot copy ") + file + ": " + failed.message();
            return;
        }
    }
    module_ = kvt_library_load((folder_ / "libkltcp20.so").c_str());
    if (module_ == nullptr) {
        error_ = "cannot load the copy of libkltcp20.so";
        return;
    }
// Binds one export by its own name. The first missing export stops the constructor, and the
// exports after it stay unbound.
#define KLTCP_DISCOVERY_TEST_BIND(name)                                          \
    name = reinterpret_cast<decltype(name)>(kvt_library_symbol(module_, #name)); \
    if (name == nullptr) {                                                       \
        error_ = "libkltcp20.so does not export " #name;                         \
        return;                                                                  \
    }
    KLTCP_DISCOVERY_TEST_EXPORTS(KLTCP_DISCOVERY_TEST_BIND)
#undef KLTCP_DISCOVERY_TEST_BIND
}

LoadedDeviceLink::~LoadedDeviceLink() {
    // The library stays loaded (its threads and sockets end with the process);
    // only its folder goes.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

FoundDevices searchDevices(const LoadedDeviceLink& link, std::uint32_t registration, int mode) {
    // Room for 50 entries, and the export is told the same limit.
    std::vector<KLTCP_SEARCH_ENTRY> entries(50);
    const int32_t count = link.KLTCP_FindAlluNodyraNames(entries.data(), 50, registration, mode);
    FoundDevices found;
    for (int32_t i = 0; i < count; ++i) {
        // strnlen caps the name at 16 bytes and the long name at 32, so a field filled to the end
        // without a terminator still gives a string of the right length.
        found.emplace(std::string(entries[i].name, strnlen(entries[i].name, 16)),
                      std::string(entries[i].longName, strnlen(entries[i].longName, 32)));
    }
    // found keeps each entry once, so an entry returned twice leaves it smaller than count and
    // fails here.
    EXPECT_EQ(found.size(), static_cast<std::size_t>(count)) << "a device is listed twice";
    return found;
}

}  // namespace kltcp::test
