// Paths of loaded objects and run-time loading of libraries (dladdr, dlopen).
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kvt/platform.h"

namespace {

// Absolute path of the object that holds `address`; empty when unknown. The
// main program has no name in its link map, so /proc/self/exe stands for it.
std::string object_path(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
    const bool main_program = map != nullptr && (map->l_name == nullptr || map->l_name[0] == '\0');
    const char* name = main_program ? "/proc/self/exe" : info.dli_fname;
    if (name == nullptr || name[0] == '\0') return {};
    char resolved[PATH_MAX];
    if (realpath(name, resolved) == nullptr) return {};
    return resolved;
}

int copy_out(const std::string& text, char* out, size_t size) {
    if (text.empty() || text.size() + 1 > size) return -1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

// The paths of the loaded objects. Only collected while the loader's list is
// walked: opening an object from inside the walk takes the loader's locks in
// the other order than a concurrent dlopen and deadlocks with it.
int collect_path(dl_phdr_info* info, size_t /*size*/, void* data) {
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
    return 0;
}

std::vector<std::string> loaded_paths() {
    std::vector<std::string> paths;
    dl_iterate_phdr(collect_path, &paths);
    return paths;
}

// Looks `name` up in one loaded object without loading anything new.
void* search_object(const std::string& path, const char* name) {
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void* found = dlsym(handle, name);
    dlclose(handle);
    return found;
}

// Loads and unloads of objects so far, as the dynamic loader counts them; a
// search that found nothing stays valid while these do not change.
struct LoaderGeneration {
    unsigned long long adds = 0;
    unsigned long long subs = 0;
    bool operator==(const LoaderGeneration&) const = default;
};

int read_generation(dl_phdr_info* info, size_t size, void* data) {
    auto* generation = static_cast<LoaderGeneration*>(data);
    if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
        generation->adds = info->dlpi_adds;
        generation->subs = info->dlpi_subs;
    }
    return 1;  // the first object tells
}

LoaderGeneration loader_generation() {
    LoaderGeneration generation;
    dl_iterate_phdr(read_generation, &generation);
    return generation;
}

struct HeldSearch {
    const char* name;
    void* found = nullptr;
    void* library = nullptr;  // the reference that keeps the finder's object loaded
    std::string path;         // the object's path, when found
};

// The object that last had the name, so that each call does not ask every
// loaded object again.
struct HoldCache {
    std::mutex mutex;
    std::string name;
    std::string path;  // empty: nothing had it
    LoaderGeneration generation;
    bool valid = false;
};

HoldCache& hold_cache() {
    static HoldCache* cache = new HoldCache;  // never destroyed: callers may run at exit
    return *cache;
}

// `name` in the object at `path`, holding a reference to it; NULL when that
// object is no longer loaded or lacks it.
void* hold_in(const std::string& path, const char* name, void** library) {
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    if (void* found = kvt_library_symbol(handle, name)) {
        *library = handle;
        return found;
    }
    dlclose(handle);
    return nullptr;
}

}  // namespace

extern "C" int kvt_module_path(const void* address, char* out, size_t size) {
    if (address == nullptr || out == nullptr || size == 0) return -1;
    try {
        return copy_out(object_path(address), out, size);
    } catch (...) {
        return -1;
    }
}

extern "C" int kvt_module_dir(const void* address, char* out, size_t size) {
    if (address == nullptr || out == nullptr || size == 0) return -1;
    try {
        std::string path = object_path(address);
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return -1;
        path.resize(slash == 0 ? 1 : slash);  // an object in "/" keeps its root
        return copy_out(path, out, size);
    } catch (...) {
        return -1;
    }
}

extern "C" void* kvt_library_load(const char* path) {
    // dlopen(NULL) would hand back the main program: a missing path loads nothing.
    if (path == nullptr || path[0] == '\0') return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

extern "C" void* kvt_library_symbol(void* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    // dlsym on a handle also searches the library's dependencies, so a name the
    // library lacks would be found in the C library ("socket", "send", ...):
    // only a definition in the library itself counts.
    link_map* own = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return nullptr;
    void* address = dlsym(library, name);
    if (address == nullptr) return nullptr;
    Dl_info info{};
    link_map* holder = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0) return nullptr;
    return holder == own ? address : nullptr;
}

extern "C" void kvt_library_free(void* library) {
    if (library != nullptr) dlclose(library);
}

extern "C" void* kvt_loaded_symbol(const char* name) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    if (void* global = dlsym(RTLD_DEFAULT, name)) return global;
    // Objects loaded with local binding are not in the global scope: ask each.
    for (const std::string& path : loaded_paths()) {
        if (void* found = search_object(path, name)) return found;
    }
    return nullptr;
}

extern "C" void* kvt_loaded_symbol_held(const char* name, void** library) {
    if (library == nullptr) return nullptr;
    *library = nullptr;
    if (name == nullptr || name[0] == '\0') return nullptr;
    try {
        HoldCache& cache = hold_cache();
        std::lock_guard lock(cache.mutex);
        const LoaderGeneration now = loader_generation();
        if (cache.valid && cache.name == name && cache.generation == now) {
            if (cache.path.empty()) return nullptr;
            if (void* found = hold_in(cache.path, name, library)) return found;
        }
        cache.valid = false;
        HeldSearch search{name};
        // Names in the global scope first; an object loaded with local binding
        // is found by asking each loaded object.
        if (void* global = dlsym(RTLD_DEFAULT, name)) {
            Dl_info info{};
            link_map* map = nullptr;
            if (dladdr1(global, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
                return nullptr;
            if (map->l_name == nullptr || map->l_name[0] == '\0') return global;  // the program itself stays
            search.path = map->l_name;
            search.found = hold_in(search.path, name, &search.library);
        }
        if (search.found == nullptr) {
            for (const std::string& path : loaded_paths()) {
                if ((search.found = hold_in(path, name, &search.library)) != nullptr) {
                    search.path = path;
                    break;
                }
            }
        }
        cache.name = name;
        // The path the object was opened by, not the loader's own record of
        // it, which the loader writes without locks a checker could see.
        cache.path = search.library != nullptr ? search.path : std::string();
        cache.generation = now;
        cache.valid = search.found == nullptr || !cache.path.empty();
        *library = search.library;
        return search.found;
    } catch (...) {
        if (*library != nullptr) dlclose(*library);
        *library = nullptr;
        return nullptr;
    }
}
