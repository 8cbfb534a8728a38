/*
 * Finds the folder of the loaded library that exports a given symbol by looking up the symbol's
 * address, then asking for the folder of the module that holds that address.
 */
#include "fixtool/library_directory.h"

#include <array>

#include "kvt/platform.h"

namespace fixtool {

std::optional<std::string> loadedLibraryDirectory(const char* exportedSymbol) {
    const void* address = kvt_loaded_symbol(exportedSymbol);
    if (address == nullptr) {
        return std::nullopt;
    }
    std::array<char, 4096> folder{};
    // The code treats a negative length as failure, and a non-negative one as the count of
    // characters to keep.
    const int length = kvt_module_dir(address, folder.data(), folder.size());
    if (length < 0) {
        return std::nullopt;
    }
    return std::string(folder.data(), static_cast<std::size_t>(length));
}

std::optional<std::string> deviceLinkDirectory() {
    return loadedLibraryDirectory("KLTCP_RegisterToNet");
}

}  // namespace fixtool
