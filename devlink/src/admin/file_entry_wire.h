// The file entry datagrams: write an entry of a device network file (type 7,
// answered by 8) and read one (type 9, answered by 10).
//
// Write, 329 bytes: 4 sequence (u16), 6 device name (17), 23 operation,
// 25 section length, 27 subsection length, 29 key length, 31 value length
// (u16 each; 0xFFFF for an absent part), 33 option (u16), 35 text area (256
// bytes: section, subsection, key and value, each present part followed by
// its zero byte), 291 u32 0x12345678, 295 u16 1, 297 file name (32 bytes).
// Answer 8, 12 bytes: 4 sequence, 6 PC address, 10 result (i16).
//
// Read, 323 bytes: 4 sequence, 6 device name, 23 section length, 25
// subsection length, 27 key length, 29 text area (256 bytes), 285 u32
// 0x12345678, 289 u16 1, 291 file name (32 bytes). Answer 10, 76 bytes:
// 4 sequence, 6 PC address, 10 result, 12 value (64 bytes, zero-terminated).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "admin/admin_wire.h"

namespace kltcp::admin {

inline constexpr std::size_t EntryWriteSize = 329;
inline constexpr std::size_t EntryReadSize = 323;
inline constexpr std::size_t EntryTextArea = 256;
inline constexpr std::size_t MaxEntryText = 64;
inline constexpr std::size_t EntryFileField = 32;
inline constexpr std::size_t EntryValueField = 64;

enum class EntryOperation : std::uint16_t { FirstWrite = 1, FurtherWrite = 2, LastWrite = 3, Cancel = 4 };

// An entry of a device network file; absent parts are not sent.
struct EntryName {
    std::string_view file;
    std::string_view section;
    std::optional<std::string_view> subsection;
    std::optional<std::string_view> key;
};

struct EntryWrite {
    EntryName entry;
    std::optional<std::string_view> value;
    std::uint16_t option = 0;
    std::uint16_t operation = static_cast<std::uint16_t>(EntryOperation::LastWrite);
};

// The write of one entry: 0 with the request in `request`; KLTCP_ERR_ARG for
// an empty file or section; KLTCP_ERR_TOOLONG for a text above 64
// characters, a file name above 31 or texts that overflow the text area.
std::int32_t buildEntryWrite(std::uint16_t sequence, std::string_view device, const EntryWrite& write,
                             Bytes& request);
// The read of one entry; as above, and KLTCP_ERR_ARG for a missing key.
std::int32_t buildEntryRead(std::uint16_t sequence, std::string_view device, const EntryName& entry,
                            Bytes& request);

// The cancel that makes the device drop the change begun in `file`.
EntryWrite cancelWrite(std::string_view file);

extern const AnswerLayout EntryWriteAnswer;
extern const AnswerLayout EntryReadAnswer;

}  // namespace kltcp::admin
