// The memory, value, control and long-name commands of the simulated devices.
//
// Memory words are the device's DeviceMemory (hooks apply). What the device
// keeps elsewhere on a real instrument is mapped into the same memory, so that
// tests and demos set it up with poke and look at it with peek:
//
//   disk        cluster table: word kDiskClusterTable + cluster holds the next
//               cluster of the chain (0: free, 0xFFFF: end of the chain);
//               cluster data: kDiskClusterBytes bytes from word
//               kDiskClusterData + cluster * kDiskClusterWords on, two bytes
//               per word, the first in the low byte.
//   I2C bus     register r of bus device a: the low byte of word
//               kI2cRegisters + a * 0x10000 + r; the position of a transfer
//               that runs over several command lists: word kI2cCursors + a.
//   32-bit words  double word i of a block at address x: word x + 2i (low
//               half) and word x + 2i + 1 (high half).
//   FIFO header the 33 words from address + 33 * selector on.
//   arbiter     a block of bytes at address x: two bytes per word from x on.
//
// Answers, where the device decides: 0 for block writes (23), 32-bit blocks,
// FIFO headers, resets (60) and long-name changes; KLTCP_MARKER_WORD for the
// reboot request; the rack log-in answers 0 for the device's own name (any
// case) and kRackUnknown for any other; a cluster chain that starts at or runs
// into a free cluster ends with the status kDiskNoCluster.
#pragma once

#include <cstdint>

#include "kvt/devsim/dispatch.h"

namespace kvt::devsim {

inline constexpr uint32_t kDiskClusterTable = 0x0F000000;
inline constexpr uint32_t kDiskClusterData = 0x10000000;
inline constexpr uint32_t kDiskClusterBytes = 16 * 512;  // 16 sectors
inline constexpr uint32_t kDiskClusterWords = kDiskClusterBytes / 2;
inline constexpr uint32_t kDiskPieceBytes = 1468;  // data per piece of a cluster chain answer
inline constexpr uint16_t kDiskFree = 0;
inline constexpr uint16_t kDiskEndOfChain = 0xFFFF;
inline constexpr int16_t kDiskNoCluster = -3281;

inline constexpr uint32_t kI2cRegisters = 0x20000000;
inline constexpr uint32_t kI2cCursors = 0x21000000;

inline constexpr int16_t kRackUnknown = 3;

// The firmware flash that the program command (41) fills from the staging
// memory: word i of the programmed image at kFirmwareFlash + i.
inline constexpr uint16_t kProgramStagedCommand = kProgramFrameCommand;
inline constexpr uint32_t kFirmwareFlash = 0x7E000000;
inline constexpr uint32_t kFirmwareFlashWords = 0x10000;

// Adds the handlers of commands 1, 2, 3, 4, 8, 13, 16, 17, 20, 23, 26, 28,
// 34, 36, 41, 60 and 4352 to `dispatcher`.
void add_memory_commands(Dispatcher& dispatcher);

}  // namespace kvt::devsim
