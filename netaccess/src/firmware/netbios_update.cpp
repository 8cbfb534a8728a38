#include "firmware/netbios_update.h"

#include <kvt/common/klb_image.h>

#include <algorithm>
#include <array>
#include <vector>

namespace netvan::firmware {
namespace {

// The program sectors, erased in this order (0x3000 and 0x4000 break the
// regular spacing of 0x2000).
constexpr std::array<std::uint32_t, 5> kProgramSectors = {0x0000, 0x2000, 0x3000, 0x4000, 0x8000};
// A body this short holds no record.
constexpr std::size_t kShortestProgram = 4;
// The identification that asks whether the device data may be rewritten: all
// fields 0 but the seventh.
constexpr std::array<std::int32_t, 8> kDeviceDataChange = {0, 0, 0, 0, 0, 0, 4, 0};

// Runs the steps in order; the first non-zero result ends them.
template <class... Steps>
std::int32_t inTurn(Steps&&... steps) {
    std::int32_t result = 0;
    const auto run = [&result](auto& step) {
        if (result == 0) result = step();
    };
    (run(steps), ...);
    return result;
}

}  // namespace

std::int32_t readDeviceData(std::int32_t session, ETHER_DEVICE_DATA& data) {
    // Read into aligned words, then copy: the record is packed.
    std::uint16_t version = 0;
    std::uint16_t word = 0;
    std::array<std::uint16_t, 9> block1{};
    std::array<std::uint16_t, 24> block2{};
    std::array<char, sizeof data.longName + 1> name{};
    const std::int32_t result = inTurn(
        [&] { return Ether_FlashRead(session, ETHER_FLASH_VERSION_WORD, &version, 1); },
        [&] { return Ether_FlashRead(session, ETHER_FLASH_DEVICE_WORD, &word, 1); },
        [&] { return Ether_FlashRead(session, ETHER_FLASH_DEVICE_BLOCK1, block1.data(), block1.size()); },
        [&] { return Ether_FlashRead(session, ETHER_FLASH_DEVICE_BLOCK2, block2.data(), block2.size()); },
        [&] { return Ether_GetuNodyraName(session, name.data()); });
    data.firmwareVersion = version;
    data.deviceWord = word;
    std::copy(block1.begin(), block1.end(), data.block1);
    std::copy(block2.begin(), block2.end(), data.block2);
    std::copy_n(name.begin(), sizeof data.longName, data.longName);
    data.terminator = '\0';
    return result;
}

std::int32_t restoreDeviceData(std::int32_t session, const ETHER_DEVICE_DATA& data) {
    std::array<char, sizeof data.longName + 1> name{};
    std::copy_n(data.longName, sizeof data.longName, name.begin());
    std::vector<std::uint16_t> sector(ETHER_FLASH_SECTOR_WORDS, 0);
    return inTurn(
        [&] { return Ether_IsFirmwareUpdateValid(session, kDeviceDataChange.data()); },
        [&] { return Ether_ChangeNodyraName(session, name.data()); },
        [&] { return Ether_FlashRead(session, 0, sector.data(), ETHER_FLASH_SECTOR_WORDS); },
        [&] { return Ether_SectorErase(session, 0); },
        [&] {
            // The version word keeps the new firmware's value.
            sector[ETHER_FLASH_DEVICE_WORD] = data.deviceWord;
            std::copy(std::begin(data.block1), std::end(data.block1), sector.begin() + ETHER_FLASH_DEVICE_BLOCK1);
            std::copy(std::begin(data.block2), std::end(data.block2), sector.begin() + ETHER_FLASH_DEVICE_BLOCK2);
            return Ether_WriteFlash(session, 0, sector.data(), ETHER_FLASH_SECTOR_WORDS);
        });
}

std::int32_t programFlash(std::int32_t session, std::span<const std::uint16_t> body) {
    for (const std::uint32_t sector : kProgramSectors) {
        if (const std::int32_t erased = Ether_SectorErase(session, sector); erased != 0) return erased;
    }
    if (body.size() < kShortestProgram) return 0;
    return kvt::walkKlbRecords(body, [&](const kvt::KlbRecord& record) {
        return Ether_WriteFlash(session, record.addressLow, record.data.data(),
                                static_cast<std::uint32_t>(record.data.size()));
    });
}

}  // namespace netvan::firmware
