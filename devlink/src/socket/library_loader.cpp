#include "socket/library_loader.h"

#include <kvt/platform.h>

namespace kltcp {
namespace {

class PlatformLibraryLoader final : public LibraryLoader {
public:
    void* load(const std::string& path) override { return kvt_library_load(path.c_str()); }
    void* symbol(void* module, const char* name) override { return kvt_library_symbol(module, name); }
    void unload(void* module) override { kvt_library_free(module); }
};

}  // namespace

LibraryLoader& platformLibraryLoader() {
    static PlatformLibraryLoader loader;
    return loader;
}

}  // namespace kltcp
