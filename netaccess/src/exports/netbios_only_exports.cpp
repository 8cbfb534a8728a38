// Exports that exist only as NetBIOS forms: the local name on the adapter,
// the arbiter read, the trigger configuration read and the firmware status
// words. They use the NetBIOS transport whatever the protocol selector holds.
#include <netvan20.h>

#include <cstdint>

#include "frame/dispatch.h"

using netvan::netbiosRequest;

namespace {

enum Request : std::uint16_t {
    GetTriggerConfig = 0x0E,
    SetFirmwareStatus = 0x15,
    GetFirmwareStatus = 0x16,
    ReadArbiterBlock = 0x1B,
};

std::int32_t onNetbios(const netvan::NetbiosRequest& request) {
    return netvan::guarded([&] { return netvan::netbios().request(request); });
}

}  // namespace

extern "C" NETVAN20_API int32_t Ether_Init(const char* localName) {
    if (localName == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] { return netvan::netbios().addName(localName); });
}

extern "C" NETVAN20_API int32_t Ether_DeleteName(const char* /*localName*/) {
    // The name stored on the current adapter goes; the argument is not consulted.
    return netvan::guarded([] { return netvan::netbios().deleteName(); });
}

extern "C" NETVAN20_API int32_t Ether_FindName(const char* name, void* buffer, uint32_t length) {
    if (name == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] { return netvan::netbios().findName(name, buffer, length); });
}

extern "C" NETVAN20_API int32_t Ether_ReadArbiterBlock(int32_t session, uint32_t address, uint8_t* buffer,
                                                       uint32_t count) {
    return onNetbios(netbiosRequest(ReadArbiterBlock, session, address, buffer, count));
}

extern "C" NETVAN20_API int32_t Ether_GetTriggerConfig(int32_t session, uint16_t* words, uint16_t count) {
    if (count == 0) return ETHER_OK;
    return onNetbios(netbiosRequest(GetTriggerConfig, session, count, words));
}

extern "C" NETVAN20_API int32_t Ether_SetFirmwareStatus(int32_t session, uint16_t word1, uint16_t word2) {
    return onNetbios(netbiosRequest(SetFirmwareStatus, session, word1, word2));
}

extern "C" NETVAN20_API int32_t Ether_GetFirmwareStatus(int32_t session, uint16_t selector, uint16_t* statusOut) {
    return onNetbios(netbiosRequest(GetFirmwareStatus, session, selector, statusOut));
}
