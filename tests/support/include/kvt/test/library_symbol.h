// A function of a library the test loaded itself, by its exported name, as
// the type the test calls it with (null when the library lacks it).
#pragma once

#include <kvt/platform.h>

namespace kvt::test {

template <class Function>
Function bound(void* library, const char* name) {
    return reinterpret_cast<Function>(kvt_library_symbol(library, name));
}

}  // namespace kvt::test
