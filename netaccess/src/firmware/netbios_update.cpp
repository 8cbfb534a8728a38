/*
 * Updates a device over NetBIOS in four steps and stops at the first nonzero result. It saves the
 * device's own flash words and long name, then erases the five program sectors and writes each KLB
 * record at its address. Next it writes the saved data back into the first sector, and finally
 * verifies the flash against the file. setDeviceData rewrites the whole 8192-word first sector
 * around the saved words. It must therefore run after updateDevice, so that the sector already
 * holds the new firmware.
 */
#include "firmware/netbios_update.h"

#include <kvt/common/klb_image.h>
#include <netvan20.h>

#include <array>
#include <cstring>
#include <vector>

namespace netvan::firmware {

namespace {

constexpr std::array<std::uint32_t, 5> kProgramSectors = {0x0000, 0x2000, 0x3000, 0x4000, 0x8000};
constexpr std::uint32_t kVersionWord = 496;
constexpr std::uint32_t kDeviceWord = 497;
constexpr std::uint32_t kSettingsWords = 512;
constexpr std::uint32_t kNetworkWords = 768;
constexpr std::uint32_t kFirstSectorWords = 8192;
constexpr std::size_t kLeastBodyWords = 4;
// The identification that announces the restore of the device data.
constexpr std::array<std::int32_t, 8> kRestoreIdentification = {0, 0, 0, 0, 0, 0, 4, 0};

// Any nonzero result stops, unlike the failed() in the session exports.
bool failed(std::int32_t result) { return result != 0; }

}  // namespace

std::int32_t getDeviceData(std::int32_t session, ETHER_DEVICE_DATA& data) {
    std::int32_t result = Ether_FlashRead(session, kVersionWord, &data.firmwareVersion, 1);
    if (!failed(result)) result = Ether_FlashRead(session, kDeviceWord, &data.deviceWord, 1);
    if (!failed(result)) result = Ether_FlashRead(session, kSettingsWords, data.settings, 9);
    if (!failed(result)) result = Ether_FlashRead(session, kNetworkWords, data.network, 24);
    if (!failed(result)) result = Ether_GetuNodyraName(session, data.longName);
    return result;
}

std::int32_t setDeviceData(std::int32_t session, const ETHER_DEVICE_DATA& data) {
    // The restore identification is checked before the name or flash is changed; a nonzero answer
    // stops with nothing altered.
    if (const std::int32_t valid = Ether_IsFirmwareUpdateValid(session, kRestoreIdentification.data()); valid != 0) {
        return valid;
    }
    // 32 bytes go into a 33-byte zeroed buffer, so the name passed stays terminated even when all
    // 32 are used.
    char longName[33] = {};
    std::memcpy(longName, data.longName, 32);
    if (const std::int32_t renamed = Ether_ChangeNodyraName(session, longName); renamed != 0) return renamed;
    std::vector<std::uint16_t> sector(kFirstSectorWords);
    // The sector is read before it is erased so its new firmware content can be written back with
    // only the saved words replaced.
    if (const std::int32_t read = Ether_FlashRead(session, 0, sector.data(), kFirstSectorWords); read != 0) {
        return read;
    }
    if (const std::int32_t erased = Ether_SectorErase(session, 0); erased != 0) return erased;
    // Word 496 keeps the new firmware's version.
    sector[kDeviceWord] = data.deviceWord;
    std::memcpy(&sector[kSettingsWords], data.settings, sizeof data.settings);
    std::memcpy(&sector[kNetworkWords], data.network, sizeof data.network);
    return Ether_WriteFlash(session, 0, sector.data(), kFirstSectorWords);
}

std::int32_t updateDevice(std::int32_t session, const char* fileName) {
    std::vector<std::uint16_t> body;
    if (const std::int32_t read = kvt::readKlbFile(fileName, body); read != 0) return read;
    for (const std::uint32_t sector : kProgramSectors) {
        if (const std::int32_t erased = Ether_SectorErase(session, sector); erased != 0) return erased;
    }
    // A body under four words has already had its sectors erased, writes nothing, and returns 0.
    if (body.size() < kLeastBodyWords) return 0;
    // The first nonzero WriteFlash result ends the walk and is returned; each record goes to its
    // low address.
    return kvt::walkKlbRecords(body, [&](const kvt::KlbRecord& record) {
        return Ether_WriteFlash(session, record.addressLow, record.data.data(),
                                static_cast<std::uint32_t>(record.data.size()));
    });
}

std::int32_t updateOverNetbios(std::int32_t session, std::int32_t fileKind, const char* fileName) {
    ETHER_DEVICE_DATA data{};
    if (const std::int32_t read = getDeviceData(session, data); read != 0) return read;
    if (const std::int32_t updated = updateDevice(session, fileName); updated != 0) return updated;
    if (const std::int32_t restored = setDeviceData(session, data); restored != 0) return restored;
    return Ether_Verify(session, fileKind, fileName);
}

}  // namespace netvan::firmware
