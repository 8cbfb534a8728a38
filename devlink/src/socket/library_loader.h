// Loading a shared library and looking up its functions, as a replaceable
// service: the device link uses the platform's loader, tests hand in one that
// counts lookups.
#pragma once

#include <string>

namespace kltcp {

class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;
    // Module handle, or nullptr when the file cannot be loaded.
    virtual void* load(const std::string& path) = 0;
    // Address of an exported function, or nullptr when the module lacks it.
    virtual void* symbol(void* module, const char* name) = 0;
    virtual void unload(void* module) = 0;
};

// The platform's loader (libkvtplatform).
LibraryLoader& platformLibraryLoader();

}  // namespace kltcp
