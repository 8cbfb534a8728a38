// The shared library's own translation unit: its start and end when it is
// loaded and unloaded. The exports live in the internal archive, which is
// linked in whole.
//
// The end runs from the library's finaliser: at dlclose, and at process exit
// before the device link's finaliser (this library depends on it), so the
// sessions can still be hung up. The objects it uses are never destroyed.
#include "lifecycle/library_lifecycle.h"

namespace {

[[gnu::constructor]] void libraryLoaded() { netvan::startLibrary(); }

[[gnu::destructor]] void libraryUnloaded() { netvan::endLibrary(); }

}  // namespace
