#include "socket/library_loader.h"

#include <kvt/platform.h>

#include "lifecycle/immortal.h"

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
    // Never destroyed: the socket binding uses it until the library's end.
    static Immortal<PlatformLibraryLoader> loader;
    return loader.get();
}

}  // namespace kltcp
