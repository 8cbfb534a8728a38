/*
 * Loads the counting library from the build's binary folder and binds its count and reset
 * functions; closedCounter() does it once per process through a function-local static.
 */
#include "kvt/test/closed_counter.h"

#include <kvt/platform.h>

#include <string>

namespace kvt::test {

ClosedCounter::ClosedCounter() {
    const std::string path = std::string(KVT_BIN_DIR) + "/" + kClosedCounterLibrary;
    void* library = kvt_library_load(path.c_str());
    // When loading fails, both pointers stay null, so loaded() reports false and count() or
    // reset() must not be called.
    if (library == nullptr) return;
    count_ = reinterpret_cast<Count>(kvt_library_symbol(library, "kvt_test_closed_count"));
    reset_ = reinterpret_cast<Reset>(kvt_library_symbol(library, "kvt_test_closed_reset"));
}

const ClosedCounter& closedCounter() {
    static const ClosedCounter loaded;
    return loaded;
}

}  // namespace kvt::test
