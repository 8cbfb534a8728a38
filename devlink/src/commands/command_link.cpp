/*
 * Provides the default piece-by-piece receive on top of receiveExact, for sources that do not
 * override receivePieces.
 */
#include "commands/command_link.h"

#include <kltcp20_status.h>

#include <algorithm>

namespace kltcp {

std::int32_t ByteSource::receivePieces(void* buffer, std::uint32_t length, std::uint32_t pieceBytes,
                                      std::uint32_t timeoutMs) {
    auto* next = static_cast<std::uint8_t*>(buffer);
    while (length > 0) {
        // The last piece is the remainder: 10000 bytes with 8192-byte pieces arrive as 8192, then
        // 1808, each with the full time-out.
        const std::uint32_t piece = std::min(length, pieceBytes);
        if (const std::int32_t status = receiveExact(next, piece, timeoutMs); status != KLTCP_OK) return status;
        next += piece;
        length -= piece;
    }
    return KLTCP_OK;
}

}  // namespace kltcp
