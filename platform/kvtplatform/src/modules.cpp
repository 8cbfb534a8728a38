// Paths of loaded objects and run-time loading of libraries (dladdr, dlopen).
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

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

struct SymbolSearch {
    const char* name;
    void* found;
};

// Looks `name` up in one loaded object without loading anything new.
int search_object(dl_phdr_info* info, size_t /*size*/, void* data) {
    auto* search = static_cast<SymbolSearch*>(data);
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
    void* handle = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return 0;
    search->found = dlsym(handle, search->name);
    dlclose(handle);
    return search->found != nullptr ? 1 : 0;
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
    SymbolSearch search{name, nullptr};
    dl_iterate_phdr(search_object, &search);
    return search.found;
}
