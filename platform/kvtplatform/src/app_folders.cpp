// The machine-wide application-data folder.
#include "kvt/app_folders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kDefaultCommonAppData = "/var/lib";

}  // namespace

// Returns the path length, or -1 when out is unusable, the folder is not an existing directory, or
// it does not fit with its terminator. A non-empty KVT_COMMON_APPDATA replaces the default.
extern "C" int kvt_common_appdata_folder(char* out, size_t size) {
    if (out == nullptr || size == 0) return -1;
    const char* configured = std::getenv("KVT_COMMON_APPDATA");
    std::string path = configured != nullptr && configured[0] != '\0' ? configured : kDefaultCommonAppData;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return -1;
    if (path.size() + 1 > size) return -1;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return static_cast<int>(path.size());
}
