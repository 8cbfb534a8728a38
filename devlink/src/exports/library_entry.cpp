// The shared library's own translation unit: its start and end when it is
// loaded and unloaded. The exports live in the internal archive, which is
// linked in whole.
//
// The end runs from the library's finaliser: on unload before the library's
// static objects are destroyed, at process exit after them; the objects it
// uses are never destroyed (lifecycle/device_link.h), so both orders are safe.
#include "lifecycle/library_lifecycle.h"

namespace {

[[gnu::constructor]] void libraryLoaded() {
    kltcp::startLibrary();
}

[[gnu::destructor]] void libraryUnloaded() {
    kltcp::endLibrary();
}

}  // namespace
