// NetBIOS mode of the simulated devices (fleet key `netbios = yes`).
//
// Through the platform's NetBIOS entry point the device adds its name (the
// device name, blank-padded to 16 bytes) on its adapter (`netbios_lana`),
// the simulator joins the group kNetbiosGroupName once for all its devices,
// and every device listens for sessions and takes datagrams to its name.
//
// Datagrams (the first byte is the code):
//   1     search, to the group: every device answers the sender with
//         kSearchAnswerSize bytes: 1, device name (bytes 1..16, blank-padded),
//         long name (bytes 17..48, NUL-padded); it repeats the answer every
//         kSearchRepeatMs (at most kSearchRepeats times) until the sender
//         acknowledges it with the datagram 2.
//   2     acknowledgement of a search answer.
//   0x19  status: answered with kStatusAnswerSize bytes: 0x19, u16 0x0019 at
//         1, software version (u32) at 7, connected word (u16: 4 while a PC
//         is connected, else 0) at 15, connected PC's name (16 bytes,
//         blank-padded) at 23, device word (u32) at 41, device type at 45,
//         device word (u16) at 47, year at 49, serial number (u32) at 51,
//         family text (36 bytes) at 55, run state at 93; the rest 0.
//   5     cancel, with the session number (u8) of the sender: the device
//         hangs up its sessions with the sender and answers 3 bytes: 5 and
//         a 16-bit word, 0 when it ended one, kCancelNoSession otherwise.
//
// Sessions: every request is one message (the NetbiosRequest frame, its data
// behind it, as a chained send leaves it); each answer is one message, the
// disk cluster packets one message each. A message shorter than the frame, or
// a request whose data is shorter than its count promises, or an unknown
// code, ends the session (the device cannot tell what the client meant).
// Channel data: request 56 (kPollCommand) with parameter 1 the frames wanted
// (0: one), parameter 3 the channel count and the channels as data; every
// frame goes out in messages of at most kChannelChunkBytes.
//
// NetBIOS flash: 64 Ki words, word a at kFirmwareFlash + a (the memory the
// program command fills); sectors 0..0x1FFF, 0x2000..0x2FFF, 0x3000..0x3FFF,
// 0x4000..0x7FFF and 0x8000..0xFFFF. At start it is erased (0xFFFF) except
// the firmware version word kFlashVersionWord (`flash_version`) and the long
// name (16 words at kFlashLongNameWord, two characters a word, the first in
// the low byte). Writes program as flash does (bits only go from 1 to 0), and
// the acknowledge is 0 only when every word then holds what was sent. The
// flash faults of the fleet apply: `flash_refuse_write` answers writes with
// kFlashWriteRefusedAck, `flash_busy_forever` (and `erase_stuck`) answers
// erases with kFlashEraseFailedAck.
#pragma once

#include <cstddef>
#include <cstdint>


namespace kvt::devsim {

inline constexpr const char* kNetbiosGroupName = "MikroNodyraGroup";

inline constexpr uint8_t kSearchDatagram = 1;
inline constexpr uint8_t kSearchAckDatagram = 2;
inline constexpr uint8_t kCancelDatagram = 5;
inline constexpr uint8_t kStatusDatagram = 0x19;
inline constexpr size_t kSearchAnswerSize = 49;
inline constexpr size_t kStatusAnswerSize = 195;
inline constexpr uint32_t kSearchRepeatMs = 60;
inline constexpr uint32_t kSearchRepeats = 40;
inline constexpr uint16_t kCancelNoSession = 1;
inline constexpr size_t kChannelChunkBytes = 1468;

// Flash words (the low 16 bits of the address the requests carry).
inline constexpr uint32_t kFlashVersionWord = 0x01F0;
inline constexpr uint32_t kFlashLongNameWord = 0x2000;
inline constexpr uint16_t kFlashWriteRefusedAck = 1;
inline constexpr uint16_t kFlashEraseFailedAck = 2;
inline constexpr uint16_t kFlashPresent = 1;

// The firmware status words: 0x15 sets the first two, 0x16 reads the one its
// selector names (simulator memory, for tests to look at).
inline constexpr uint32_t kFirmwareStatusWords = 0x7F000100;

}  // namespace kvt::devsim
