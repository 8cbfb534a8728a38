// The shared library's own translation unit: its start and end when it is
// loaded and unloaded. The exports live in the internal archive, which is
// linked in whole.
//
// The end runs once: at dlclose, or at process exit from an exit handler of
// this library. It saves device settings encrypted with libcrypto, whose own
// exit handler frees libcrypto's state; exit handlers run in the reverse order
// of their registration, and libcrypto registers its handler when it is first
// started, so starting it here before registering ours makes ours run first.
// The finaliser would run only after every exit handler. At exit the device
// link is still loaded, so the sessions can still be hung up. The objects the
// end uses are never destroyed.
#include <cxxabi.h>
#include <openssl/crypto.h>

#include <atomic>

#include "lifecycle/library_lifecycle.h"

extern "C" void* __dso_handle;  // this library's handle, from the C++ start files

namespace {

std::atomic<bool> ended{false};

void endOnce(void* = nullptr) {
    if (!ended.exchange(true)) netvan::endLibrary();
}

[[gnu::constructor]] void libraryLoaded() {
    netvan::startLibrary();
    OPENSSL_init_crypto(0, nullptr);
    // Registered with this library's handle, so that at dlclose it runs (and
    // is dropped) with the library. Not through atexit: a sanitizer runtime
    // that replaces atexit registers the handler for the program, which then
    // calls into the unloaded library at exit.
    abi::__cxa_atexit(endOnce, nullptr, &__dso_handle);
}

[[gnu::destructor]] void libraryUnloaded() { endOnce(); }

}  // namespace
