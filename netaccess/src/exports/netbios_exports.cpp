// Exports that exist only in the NetBIOS transport: the local name and the
// session requests without a device link form.
#include <netvan20.h>

#include "frame/dispatch.h"

using netvan::netbiosRequest;

extern "C" NETVAN20_API int32_t Ether_Init(const char* localName) {
    // The name check comes before the guard. addName adds the name on the NetBIOS adapter.
    if (localName == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] { return netvan::netbios().addName(localName); });
}

extern "C" NETVAN20_API int32_t Ether_DeleteName(const char* /*localName*/) {
    // The argument is ignored, and deleteName takes no name.
    return netvan::guarded([] { return netvan::netbios().deleteName(); });
}

// buffer and length go to findName as given. Only the name is checked.
extern "C" NETVAN20_API int32_t Ether_FindName(const char* name, void* buffer, uint32_t length) {
    if (name == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] { return netvan::netbios().findName(name, buffer, length); });
}

extern "C" NETVAN20_API int32_t Ether_ReadArbiterBlock(int32_t session, uint32_t address, uint8_t* buffer,
                                                       uint32_t count) {
    // Sent straight to the NetBIOS adapter, with no TCP/IP form and no dispatch.
    return netvan::guarded(
        [&] { return netvan::netbios().request(netbiosRequest(0x1B, session, address, buffer, count)); });
}

extern "C" NETVAN20_API int32_t Ether_GetTriggerConfig(int32_t session, uint16_t* words, uint16_t count) {
    // A zero count returns 0 without touching words or the adapter.
    if (count == 0) return 0;  // nothing asked, nothing sent
    return netvan::guarded([&] { return netvan::netbios().request(netbiosRequest(0x0E, session, words, count)); });
}

extern "C" NETVAN20_API int32_t Ether_SetFirmwareStatus(int32_t session, uint16_t word1, uint16_t word2) {
    // Both status words go out unchanged in one request.
    return netvan::guarded([&] { return netvan::netbios().request(netbiosRequest(0x15, session, word1, word2)); });
}

extern "C" NETVAN20_API int32_t Ether_GetFirmwareStatus(int32_t session, uint16_t selector, uint16_t* statusOut) {
    // The status is written through statusOut by the request.
    return netvan::guarded(
        [&] { return netvan::netbios().request(netbiosRequest(0x16, session, selector, statusOut)); });
}
