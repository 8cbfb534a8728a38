// File transfer with the device over a command link: writing device files
// from memory or a local file, reading them into memory or a local file, and
// the version of the installed program. Device paths must have passed
// checkDevicePath. Every transfer failure has closed the connection.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "commands/command_link.h"

namespace kltcp {

// Reads go in pieces of at most this many bytes, so that a piece with its
// 6-byte header fits 8192 bytes.
inline constexpr std::uint32_t FileReadPieceBytes = 8186;
// File answers are awaited with the response time-out and this much more.
inline constexpr std::uint32_t FileAnswerExtraMs = 1500;

// Sends the write request and then `data` (no answer follows). KLTCP_OK once
// every byte is handed to the connection, or the send status.
std::int32_t writeDeviceFile(CommandLink& link, std::string_view devicePath,
                             std::span<const std::uint8_t> data);

// Sends the whole local file to the device path. KLTCP_ERR_FILEOPEN when the
// file cannot be opened or sized, KLTCP_ERR_FILEREAD when it is empty or
// cannot be read (nothing is sent then), KLTCP_ERR_RANGE when it is larger
// than a write can announce (4 GiB - 1), or the send status.
std::int32_t copyLocalFile(CommandLink& link, const char* localPath, std::string_view devicePath);

// Reads up to buffer.size() bytes of the device file from `offset` on.
// KLTCP_OK (the file ended) or KLTCP_MORE_DATA (buffer full, the file goes
// on) with the bytes received in `length`; otherwise the failure with the
// bytes still wanted in `length`. An empty buffer sends nothing and gives
// KLTCP_MORE_DATA with `length` 0.
std::int32_t readDeviceFile(CommandLink& link, std::string_view devicePath, std::uint32_t offset,
                            std::span<std::uint8_t> buffer, std::uint32_t& length);

// Copies the device file into a created or emptied local file, in reads of
// FileReadPieceBytes. KLTCP_OK; KLTCP_ERR_FILEOPEN when the local file cannot
// be created; KLTCP_ERR_NOTFOUND when it cannot be written completely; a read
// failure as it came (the part copied so far stays); KLTCP_ERR_ANSWER when the
// device says the file goes on but sends nothing; KLTCP_ERR_RANGE when the
// file goes on beyond 4 GiB.
std::int32_t copyDeviceFile(CommandLink& link, std::string_view devicePath, const char* localPath);

// The version of the installed program of a valid kind, as the device finds
// it (0 when it finds none); the low 16 bits. KLTCP_OK or a transfer status.
std::int32_t deviceProgramVersion(CommandLink& link, std::uint16_t kind, std::uint16_t& version);

}  // namespace kltcp
