// The answer to a file read: one or more pieces, each a 6-byte header (signed
// 16-bit status, unsigned 32-bit length) and that many data bytes. The piece
// handling works over any command link, so it can be tested and fuzzed
// without a connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "commands/command_link.h"

namespace kltcp {

inline constexpr std::size_t PieceHeaderSize = 6;

struct PieceReadResult {
    std::int32_t status;
    // KLTCP_OK and KLTCP_MORE_DATA: the bytes received. Any other status: the
    // bytes still wanted (the number callers of the file read have always got).
    std::uint32_t length;
};

// Reads pieces into `buffer` (as many bytes as it holds are wanted; it must
// not be empty) until the device ends the transfer or the buffer is full;
// every header and every piece's data is awaited within `timeoutMs`.
// KLTCP_OK when the file ended (device status 0 or KLTCP_END_OF_FILE);
// KLTCP_MORE_DATA when the buffer is full and the file goes on; a device's
// error status as it came; the link's transfer failure; KLTCP_ERR_TOOLONG for
// a piece longer than the bytes still wanted and KLTCP_ERR_ANSWER for an empty
// piece that announces more pieces (both abandon the link: the rest of such
// an answer cannot be told from what follows it).
PieceReadResult readPieces(CommandLink& link, std::span<std::uint8_t> buffer, std::uint32_t timeoutMs);

}  // namespace kltcp
