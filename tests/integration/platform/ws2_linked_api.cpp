// The socket library linked into the program. Its functions are declared under
// names of our own whose symbols are the library's (assembler labels), since
// the C library declares socket, bind, send, ... with other prototypes.
#include "ws2_api.h"

#define KVT_WS2_DECLARE_LINKED(name, result, parameters) \
    extern "C" __attribute__((visibility("default"))) result linked_##name parameters __asm__(#name);
KVT_WS2_FUNCTIONS(KVT_WS2_DECLARE_LINKED)
#undef KVT_WS2_DECLARE_LINKED

const Ws2Api& ws2() {
    static const Ws2Api api = [] {
        Ws2Api table{};
#define KVT_WS2_TAKE_LINKED(name, result, parameters) table.name = &linked_##name;
        KVT_WS2_FUNCTIONS(KVT_WS2_TAKE_LINKED)
#undef KVT_WS2_TAKE_LINKED
        return table;
    }();
    return api;
}
