// Exports: the device's program flash over NetBIOS, and the device data and
// flash programming of the NetBIOS firmware update.
#include <kvt/common/klb_image.h>
#include <netvan20.h>

#include <cstdint>
#include <vector>

#include "firmware/netbios_update.h"
#include "firmware/netbios_verify.h"
#include "frame/dispatch.h"

using netvan::netbiosRequest;

namespace {

enum Request : std::uint16_t { WriteFlash = 0x0A, SectorErase = 0x0B, FlashDetekt = 0x0C };

// Pre-set so that a missing answer never reads as success.
constexpr std::uint16_t kNoAnswer = 0xAAAA;
constexpr std::uint16_t kFlashPresent = 1;

}  // namespace

extern "C" NETVAN20_API int32_t Ether_FlashRead(int32_t session, uint32_t address, uint16_t* buffer,
                                                uint32_t count) {
    if (count == 0) return ETHER_OK;
    return netvan::guarded([&] { return netvan::firmware::readFlashOverNetbios(session, address, buffer, count); });
}

extern "C" NETVAN20_API int32_t Ether_WriteFlash(int32_t session, uint32_t address, const uint16_t* buffer,
                                                 uint32_t count) {
    if (count == 0) return ETHER_OK;
    return netvan::guarded(
        [&] { return netvan::netbios().request(netbiosRequest(WriteFlash, session, address, buffer, count)); });
}

extern "C" NETVAN20_API int32_t Ether_FlashWrite(int32_t session, uint32_t address, const uint16_t* buffer,
                                                 uint32_t offsetWords, uint32_t count) {
    return Ether_WriteFlash(session, address, buffer == nullptr ? nullptr : buffer + offsetWords, count);
}

extern "C" NETVAN20_API int32_t Ether_SectorErase(int32_t session, uint32_t sectorAddress) {
    const std::int32_t result =
        netvan::guarded([&] { return netvan::netbios().request(netbiosRequest(SectorErase, session, sectorAddress)); });
    return result == 0 ? ETHER_OK : ETHER_ERR_FLASH;
}

extern "C" NETVAN20_API int32_t Ether_FlashDetekt(int32_t session) {
    std::uint16_t answer = kNoAnswer;
    const std::int32_t result =
        netvan::guarded([&] { return netvan::netbios().request(netbiosRequest(FlashDetekt, session, &answer)); });
    return result == 0 && answer == kFlashPresent ? 0 : 1;
}

extern "C" NETVAN20_API int32_t Ether_GetDeviceData(int32_t session, ETHER_DEVICE_DATA* deviceDataOut) {
    if (deviceDataOut == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] { return netvan::firmware::readDeviceData(session, *deviceDataOut); });
}

extern "C" NETVAN20_API int32_t Ether_SetDeviceData(int32_t session, const ETHER_DEVICE_DATA* deviceData) {
    if (deviceData == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] { return netvan::firmware::restoreDeviceData(session, *deviceData); });
}

extern "C" NETVAN20_API int32_t Ether_UpdateDevice(int32_t session, const char* fileName) {
    if (fileName == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&]() -> int32_t {
        std::vector<std::uint16_t> body;
        const std::int32_t read = kvt::readKlbFile(fileName, body);
        if (read != 0) return read;
        return netvan::firmware::programFlash(session, body);
    });
}
