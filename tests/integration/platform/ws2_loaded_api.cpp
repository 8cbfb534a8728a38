// The socket library loaded by file name from the program's folder with local
// binding, and bound function by function, as the device link does.
#include <string>

#include "ws2_api.h"

const Ws2Api& ws2() {
    static const Ws2Api api = [] {
        Ws2Api table{};
        void* library = kvt_library_load(KVT_BIN_DIR "/libws2_32.so");
        if (library == nullptr) std::abort();
#define KVT_WS2_BIND(name, result, parameters)                                               \
    table.name = reinterpret_cast<result(*) parameters>(kvt_library_symbol(library, #name)); \
    if (table.name == nullptr) std::abort();
        KVT_WS2_FUNCTIONS(KVT_WS2_BIND)
#undef KVT_WS2_BIND
        return table;
    }();
    return api;
}

TEST(LoadedLibrary, IsNotTheCLibrary) {
    // With local binding the program's own "socket" stays the C library's.
    EXPECT_NE(reinterpret_cast<void*>(ws2().socket), kvt_loaded_symbol("socket"));
}
