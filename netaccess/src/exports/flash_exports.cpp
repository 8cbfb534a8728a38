// Exports: the program flash over NetBIOS (read, write, erase, detect), the
// device's own data in it, and the NetBIOS flash update.
#include <netvan20.h>

#include "firmware/netbios_update.h"
#include "frame/dispatch.h"

using netvan::netbiosRequest;

namespace {

// Request codes for the flash requests. All of them go through flashRequest.
constexpr std::uint16_t kFlashRead = 0x09;
constexpr std::uint16_t kWriteFlash = 0x0A;
constexpr std::uint16_t kSectorErase = 0x0B;
constexpr std::uint16_t kFlashDetekt = 0x0C;
// Result of Ether_FlashDetekt whenever the request does not return 0.
constexpr std::int32_t kNoFlash = 1;

// Goes straight to the NetBIOS adapter rather than through dispatch, so these flash exports have
// no TCP/IP form whatever the protocol selector holds.
std::int32_t flashRequest(const netvan::NetbiosRequest& request) {
    return netvan::guarded([&] { return netvan::netbios().request(request); });
}

}  // namespace

extern "C" NETVAN20_API int32_t Ether_FlashRead(int32_t session, uint32_t address, uint16_t* buffer, uint32_t count) {
    return flashRequest(netbiosRequest(kFlashRead, session, address, buffer, count));
}

extern "C" NETVAN20_API int32_t Ether_WriteFlash(int32_t session, uint32_t address, const uint16_t* buffer,
                                                 uint32_t count) {
    return flashRequest(netbiosRequest(kWriteFlash, session, address, buffer, count));
}

extern "C" NETVAN20_API int32_t Ether_FlashWrite(int32_t session, uint32_t address, const uint16_t* buffer,
                                                 uint32_t offsetWords, uint32_t count) {
    // A null buffer is allowed only with a zero count, and then it is forwarded as null with no
    // offset added.
    if (buffer == nullptr && count != 0) return ETHER_ERR_NULLARG;
    // The offset counts 16-bit words, not bytes. For example, offsetWords 4 starts the write at
    // buffer + 4, which is 8 bytes in.
    return Ether_WriteFlash(session, address, buffer == nullptr ? nullptr : buffer + offsetWords, count);
}

// Every outcome but the device's acknowledge is a refused erase, also without
// an adapter.
extern "C" NETVAN20_API int32_t Ether_SectorErase(int32_t session, uint32_t sectorAddress) {
    return flashRequest(netbiosRequest(kSectorErase, session, sectorAddress)) == 0 ? 0 : ETHER_ERR_FLASH;
}

// 1 (no flash) in every case but the device reporting one.
extern "C" NETVAN20_API int32_t Ether_FlashDetekt(int32_t session) {
    return flashRequest(netbiosRequest(kFlashDetekt, session)) == 0 ? 0 : kNoFlash;
}

extern "C" NETVAN20_API int32_t Ether_GetDeviceData(int32_t session, ETHER_DEVICE_DATA* deviceDataOut) {
    // The null check comes before the guard, so no device request is made for a missing output
    // structure.
    if (deviceDataOut == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] { return netvan::firmware::getDeviceData(session, *deviceDataOut); });
}

extern "C" NETVAN20_API int32_t Ether_SetDeviceData(int32_t session, const ETHER_DEVICE_DATA* deviceData) {
    if (deviceData == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] { return netvan::firmware::setDeviceData(session, *deviceData); });
}

extern "C" NETVAN20_API int32_t Ether_UpdateDevice(int32_t session, const char* fileName) {
    // The file name is checked here. The file is read and sent inside updateDevice.
    if (fileName == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] { return netvan::firmware::updateDevice(session, fileName); });
}
