// The device model: what a simulated device shows the fix tool in its memory
// and files, and how it behaves when the tool works on it.
//
//   0x202481            interface type
//   0x2024D8 (40 words) firmware version text, one character in the low byte of each word
//   0x400001            state word: 1 while a measurement runs
//   0x40000A            halt status word (written by the tool after a halt)
//   0x40000E            command word: 3 stops a running measurement; the device
//                       shows 3 for kStopPolls reads of the word, then clears it
//                       and the state word (at once when nothing runs)
//   0x4002A3 (10 words) disk information: two storages, each a 16-bit unit
//                       size (bytes 0 and 10) and a 32-bit count of free units
//                       (bytes 6 and 16)
//   0x210000 (0x8000)   flash sector with the program image (flash layout: blocks
//                       behind 4-word headers, ended by a zero header, the rest
//                       erased to 0xFFFF); erased by the command sequence 0xAA to
//                       0x205555, 0x55 to 0x202AAA, 0x80 to 0x205555, 0xAA to
//                       0x205555, 0x55 to 0x202AAA, 0x30 to 0x210000. While the
//                       erase runs, every read of the sector gives a status word
//                       with bits 7 and 15 clear (busy) and writes to it are
//                       lost; the erase ends after kEraseBusyPolls reads of
//                       0x210000. Otherwise words are programmed as written
//                       (block write mode 2 included)
//   0x600000 (0x8000)   the program loaded in the processor: each block's data at
//                       its load address; writable only while the processor is halted
//   0x500000, 0x500001  halt and restart requests: only KLTCP_HALT_CODE counts. A
//                       restart sets the state word to 0
//
// Files: the reconfiguration command. When the marker file
// "<storage>/xmlrpccmd.call.valid" arrives next to a reconfiguration call
// "<storage>/xmlrpccmd.call" (storage "/mnt/pcmcia" or "/mnt/intern"), the
// device takes both files, restarts, writes "<storage>/xmlrpccmd.response"
// (a method response with the struct member "Result") and starts its
// selfstart measurement when it has one and the result is not an error.
// While that response file is missing, reading it is answered with
// kResponseMissing. Without a card nothing is kept below "/mnt/pcmcia".
//
// Flash faults (faults.h, FlashFaults) act in the middle of that sequence:
// the connection cut once an erase has completed, or after N words of a block
// write into the sector, or right after a halt request; a block write into the
// sector refused with kFlashWriteRefused; an erase that never ends.
//
// The fleet keys of DeviceConfig choose the program, the knobs and the faults.
// The simulator's own records, for tests (not device words of a real device):
// kModelHalted, kModelRestarts, kModelErases, kModelEraseBusy, kModelEraseStuck.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kvt/devsim/dispatch.h"
#include "kvt/devsim/fleet.h"
#include "kvt/devsim/memory.h"

namespace kvt::devsim {

inline constexpr uint32_t kInterfaceTypeWord = 0x202481;
inline constexpr uint32_t kVersionTextWord = 0x2024D8;
inline constexpr size_t kVersionTextWordCount = 40;
inline constexpr uint32_t kStateWord = 0x400001;
inline constexpr uint32_t kHaltStatusWord = 0x40000A;
inline constexpr uint32_t kCommandWord = 0x40000E;
inline constexpr uint32_t kDiskInfoWord = 0x4002A3;
inline constexpr size_t kDiskInfoWordCount = 10;
inline constexpr uint32_t kFlashUnlockWord1 = 0x205555;
inline constexpr uint32_t kFlashUnlockWord2 = 0x202AAA;
inline constexpr uint32_t kProgramSectorWord = 0x210000;
inline constexpr size_t kProgramSectorWordCount = 0x8000;
inline constexpr uint32_t kLoadedProgramWord = 0x600000;
inline constexpr uint32_t kHaltRequestWord = 0x500000;
inline constexpr uint32_t kRestartRequestWord = 0x500001;

inline constexpr uint16_t kStateMeasuring = 1;
inline constexpr uint16_t kStopCommand = 3;
inline constexpr unsigned kStopPolls = 2;
inline constexpr unsigned kEraseBusyPolls = 3;
inline constexpr int16_t kResponseMissing = -70;

inline constexpr uint32_t kModelHalted = 0x7F000000;    // 1 while the processor is halted
inline constexpr uint32_t kModelRestarts = 0x7F000001;  // restarts so far
inline constexpr uint32_t kModelErases = 0x7F000002;    // sector erases so far
// 1 from an erase command until a read of the sector finds it ready.
inline constexpr uint32_t kModelEraseBusy = 0x7F000003;
// 1: the erase that runs never ends (the flash fault "busy for ever"); the
// next erase command starts afresh.
inline constexpr uint32_t kModelEraseStuck = 0x7F000004;
// The status a block write into the program sector is answered with when the
// flash fault "refuse the write" acts.
inline constexpr int16_t kFlashWriteRefused = -6;

// The defect: 70 program words, the wrong word at index 33 and its fix.
inline constexpr size_t kDefectLength = 70;
inline constexpr size_t kDefectWrongIndex = 33;
inline constexpr uint16_t kDefectWrongWord = 0x6D95;
inline constexpr uint16_t kDefectFixedWord = 0xF495;

struct ProgramImage {
    std::vector<uint16_t> flash;   // kProgramSectorWordCount words, flash layout
    std::vector<uint16_t> loaded;  // kProgramSectorWordCount words as loaded
    // Where word 33 of the defect pattern lies (for unknown programs: where it
    // would lie), in each.
    size_t flash_fix_index = 0;
    size_t loaded_fix_index = 0;
};

// The images of a program: defective, patched, or a newer one without the
// pattern. With `split` the pattern runs across a block boundary in flash.
ProgramImage program_image(FlashProgram flash_program, FlashProgram loaded_program, bool split);

// Puts the device's words and behaviour into its memory (called once per device).
void install_device_model(DeviceMemory& memory, const DeviceConfig& config);

// Adds the reconfiguration command file handling around the file commands
// and the flash faults around the memory commands (call after
// add_file_commands and add_memory_commands).
void add_device_model_commands(Dispatcher& dispatcher);

}  // namespace kvt::devsim
