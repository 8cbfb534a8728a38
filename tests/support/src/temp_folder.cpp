/*
 * Creates a uniquely named folder with mkdtemp under the system temporary folder and removes it
 * with all its contents on destruction, ignoring errors.
 */
#include "kvt/test/temp_folder.h"

#include <cstdlib>

namespace kvt::test {

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp rewrites the XXXXXX in place, so pattern holds the real name; on failure path_ stays
    // empty and the destructor removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace kvt::test
