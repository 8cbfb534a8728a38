/*
 * Works out where each registry hive's database file lives and creates that file before first use.
 * hiveFile checks an environment override first. For the user hive it then tries XDG_CONFIG_HOME,
 * then the home folder, taken from HOME or else from the user database. prepareHiveFile makes any
 * missing parent folders and an empty file, using narrower modes for the user hive.
 */
#include "registry_hive_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kvt_registry {
namespace {

constexpr const char* kMachineHiveFile = "/var/lib/kvt/registry.db";
constexpr const char* kHiveFileName = "/kvt/registry.db";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// HOME takes precedence. The result is empty when the lookup fails, finds no entry, or the entry
// has no directory.
std::string homeFolder() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    // A service started without HOME still has an entry in the user database.
    struct passwd entry {};
    struct passwd* found = nullptr;
    // An entry whose strings exceed these 4096 bytes makes getpwuid_r fail, so the result falls
    // back to empty.
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

int makeFolders(const std::string& folder, mode_t mode) {
    // Starting the search at index 1 means the bare root is never a prefix. For "/a/b" it makes
    // "/a", then the final npos pass makes "/a/b" and returns 0.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        // Existing folders are accepted. Any other mkdir error stops the walk, keeping the folders
        // made so far.
        if (!prefix.empty() && ::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return errno;
        if (slash == std::string::npos) return 0;
    }
}

}  // namespace

std::string hiveFile(kvt_hive hive) {
    if (hive == KVT_HKEY_LOCAL_MACHINE) {
        const std::string configured = environment("KVT_REGISTRY_MACHINE");
        return configured.empty() ? kMachineHiveFile : configured;
    }
    // Hives other than the two known ones get an empty path.
    if (hive != KVT_HKEY_CURRENT_USER) return {};
    const std::string configured = environment("KVT_REGISTRY_USER");
    if (!configured.empty()) return configured;
    const std::string config = environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of the home folder.
    if (!config.empty() && config.front() == '/') return config + kHiveFileName;
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.config" + kHiveFileName;
}

int prepareHiveFile(kvt_hive hive, const std::string& file) {
    const bool privateHive = hive == KVT_HKEY_CURRENT_USER;
    const std::size_t slash = file.rfind('/');
    // A file directly under the root, or a bare name, needs no folders.
    if (slash != std::string::npos && slash > 0) {
        const int failed = makeFolders(file.substr(0, slash), privateHive ? 0700 : 0755);
        if (failed != 0) return failed;
    }
    // The mode applies only when the file is new; the umask may narrow it, and
    // for the user hive nothing wider than 0600 is wanted anyway.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, privateHive ? 0600 : 0644);
    // The file is only created here, so the descriptor is closed at once.
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

}  // namespace kvt_registry
