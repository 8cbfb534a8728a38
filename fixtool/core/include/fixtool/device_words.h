// The device words the tool reads and writes (16-bit words at 32-bit device
// word addresses) and the values it gives them.
#ifndef FIXTOOL_DEVICE_WORDS_H
#define FIXTOOL_DEVICE_WORDS_H

#include <kltcp20_device_words.h>

#include <cstddef>
#include <cstdint>

namespace fixtool {

inline constexpr std::uint32_t kInterfaceTypeAddress = 0x202481;
// The firmware version text: one character in the low byte of each word.
inline constexpr std::uint32_t kVersionTextAddress = 0x2024D8;
// The device state word: kStateMeasuring while a measurement runs.
inline constexpr std::uint32_t kStateWordAddress = 0x400001;
inline constexpr std::uint32_t kHaltStatusAddress = 0x40000A;
// The command word: kStopCommand stops a measurement; the device clears it.
inline constexpr std::uint32_t kCommandWordAddress = 0x40000E;
// Free space of the device's storages, read to judge whether a selfstart fits.
inline constexpr std::uint32_t kDiskInfoAddress = 0x4002A3;
inline constexpr std::size_t kDiskInfoWords = 10;

// The flash and the sector that holds the program image (flash layout).
inline constexpr std::uint32_t kFlashBase = 0x200000;
inline constexpr std::uint32_t kFlashUnlockAddress1 = kFlashBase + 0x5555;
inline constexpr std::uint32_t kFlashUnlockAddress2 = kFlashBase + 0x2AAA;
inline constexpr std::uint32_t kProgramSectorAddress = kFlashBase + 0x10000;
inline constexpr std::size_t kProgramImageWords = 0x8000;
// The program loaded in the signal processor.
inline constexpr std::uint32_t kLoadedProgramAddress = 0x600000;
// Halt and restart requests of the signal processor, guarded by kHaltCode.
inline constexpr std::uint32_t kHaltRequestAddress = 0x500000;
inline constexpr std::uint32_t kRestartRequestAddress = 0x500001;

inline constexpr std::uint16_t kHaltCode = KLTCP_HALT_CODE;
inline constexpr std::uint16_t kMarkerWord = KLTCP_MARKER_WORD;
inline constexpr std::uint16_t kStateMeasuring = 1;
inline constexpr std::uint16_t kStopCommand = 3;

// The only device types with the defect.
constexpr bool affectedDeviceType(std::uint16_t type) noexcept {
    return type == 24 || type == 25;
}

}  // namespace fixtool

#endif
