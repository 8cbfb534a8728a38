/*
 * Collects a file read answer piece by piece, writing each piece behind the previous one in the
 * caller's buffer. Each accepted piece is at most the bytes still wanted, so total never passes
 * the buffer size. For example, with a 100-byte buffer a KLTCP_MORE_CHUNKS piece of 40 leaves 60
 * wanted and the loop goes on. A following status-0 piece of 20 then returns KLTCP_OK with 60.
 */
#include "files/piece_stream.h"

#include <kltcp20_status.h>

#include "connection/frame_header.h"

namespace kltcp {

PieceReadResult readPieces(CommandLink& link, std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) {
    auto stillWanted = static_cast<std::uint32_t>(buffer.size());
    std::uint32_t total = 0;
    for (;;) {
        std::uint8_t header[PieceHeaderSize];
        if (const std::int32_t failed = link.receiveExact(header, sizeof header, timeoutMs);
            failed != KLTCP_OK) {
            return {failed, stillWanted};
        }
        const std::int16_t status = readI16(header);
        const std::uint32_t pieceLength = readU32(header + 2);
        // A longer piece would leave its rest in the stream, where it would be
        // taken for the next piece header.
        if (pieceLength > stillWanted) {
            link.abandon();
            return {KLTCP_ERR_TOOLONG, stillWanted};
        }
        if (pieceLength > 0) {
            const std::int32_t failed = link.receiveExact(buffer.data() + total, pieceLength, timeoutMs);
            if (failed != KLTCP_OK) return {failed, stillWanted};
        }
        total += pieceLength;
        stillWanted -= pieceLength;
        switch (status) {
            case KLTCP_MORE_DATA:
                // The device's own MORE_DATA ends the read even when the buffer is not full, and
                // the length is the bytes received so far.
                return {KLTCP_MORE_DATA, total};
            case KLTCP_OK:
            case KLTCP_END_OF_FILE:
                return {KLTCP_OK, total};
            case KLTCP_MORE_CHUNKS:
                // A full buffer while the device announces more is reported as KLTCP_MORE_DATA
                // without reading another header.
                if (stillWanted == 0) return {KLTCP_MORE_DATA, total};
                // Empty pieces that promise more could go on for ever.
                if (pieceLength == 0) {
                    link.abandon();
                    return {KLTCP_ERR_ANSWER, stillWanted};
                }
                continue;
            default:
                // Any other device status ends the read with the bytes still wanted, and the link
                // is not abandoned.
                return {status, stillWanted};
        }
    }
}

}  // namespace kltcp
