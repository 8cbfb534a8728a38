// The library's string object: create, set, free.
#include <cstdlib>
#include <new>

#include "netvan20.h"
#include "xmlrpc_transport/netvan_string.h"

// calloc zeroes the object, so a null text yields an empty string object. A failed allocation
// returns null. A failed text assignment frees the object and also returns null.
extern "C" NETVAN_STRING* Ether_StringCreate(const char* text) {
    auto* string = static_cast<NETVAN_STRING*>(std::calloc(1, sizeof(NETVAN_STRING)));
    if (string == nullptr || text == nullptr) return string;
    if (!netvan::assignText(*string, text)) {
        std::free(string);
        return nullptr;
    }
    return string;
}

// Exactly length bytes are taken. A null text is allowed only with length 0 and then releases the
// text. -5 means the assignment failed.
extern "C" int32_t Ether_StringSet(NETVAN_STRING* string, const char* text, uint32_t length) {
    if (string == nullptr || (text == nullptr && length != 0)) return -9;
    if (text == nullptr) {
        netvan::releaseText(*string);
        return 0;
    }
    return netvan::assignText(*string, std::string_view(text, length)) ? 0 : -5;
}

extern "C" void Ether_StringFree(NETVAN_STRING* string) {
    if (string == nullptr) return;
    netvan::releaseText(*string);
    std::free(string);
}
