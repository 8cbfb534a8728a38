// Where the device link library lies: its folder holds the tool's log files
// and the optional device list file. The default DirectoryProvider of ToolLog.
#ifndef FIXTOOL_LIBRARY_DIRECTORY_H
#define FIXTOOL_LIBRARY_DIRECTORY_H

#include <optional>
#include <string>

namespace fixtool {

// The folder (without a trailing "/") of the loaded object that exports the
// symbol; none when no loaded object exports it or its path cannot be had.
std::optional<std::string> loadedLibraryDirectory(const char* exportedSymbol);

// The folder of the device link library, found through one of its exports.
std::optional<std::string> deviceLinkDirectory();

}  // namespace fixtool

#endif
