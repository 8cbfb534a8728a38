// The pieces of a file read answer, from a scripted byte source: how each
// device status ends the read, what the out length holds, and that answers
// which break the protocol end in a status, never beyond the caller's buffer.
#include <gtest/gtest.h>
#include <kltcp20_status.h>

#include <cstring>
#include <vector>

#include "files/piece_stream.h"
#include "kvt/test/scripted_command_link.h"

namespace kltcp {
namespace {

using ScriptedLink = kvt::test::ScriptedCommandLink;

// `carried` may differ from `length`, so an answer can promise more or fewer data bytes than it
// sends.
struct Piece {
    std::int16_t status;
    std::uint32_t length;   // announced
    std::uint32_t carried;  // data bytes that follow
};

// Piece headers with data bytes 1, 2, 3, ... counted across pieces.
std::vector<std::uint8_t> answer(const std::vector<Piece>& pieces) {
    // Each piece is a 6-byte header, a 2-byte status and a 4-byte length, both little-endian,
    // followed by its data bytes.
    std::vector<std::uint8_t> out;
    // Data bytes are numbered across pieces and wrap after 255, so the order of the pieces in the
    // buffer can be checked.
    std::uint8_t next = 1;
    for (const Piece& piece : pieces) {
        // A negative status is sent as its two's-complement 16 bits, for example -1 as FF FF.
        const auto status = static_cast<std::uint16_t>(piece.status);
        out.insert(
            out.end(),
            {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(status >> 8),
             static_cast<std::uint8_t>(piece.length), static_cast<std::uint8_t>(piece.length >> 8),
             static_cast<std::uint8_t>(piece.length >> 16), static_cast<std::uint8_t>(piece.length >> 24)});
        for (std::uint32_t i = 0; i < piece.carried; ++i) out.push_back(next++);
    }
    return out;
}

// `wanted` is the buffer size handed to readPieces; `length` is the out length that is expected.
struct Case {
    const char* name;
    std::uint32_t wanted;
    std::vector<Piece> pieces;
    std::int32_t status;
    std::uint32_t length;
    bool abandoned;  // the connection is closed afterwards
};

TEST(PieceStream, EndsAsTheDeviceSaysAndReportsTheLength) {
    // On success the length is the number of bytes received; on failure it is what was still
    // wanted, for example 10 - 3 = 7 after one 3-byte piece. A length over 16 bits is read in
    // full, 0xFFFFFFFF is refused as too long before any data is read, and an empty piece that
    // announces more is a broken answer.
    const Case cases[] = {
        {"whole file in one piece", 10, {{0, 4, 4}}, KLTCP_OK, 4, false},
        {"end of file status", 10, {{KLTCP_END_OF_FILE, 4, 4}}, KLTCP_OK, 4, false},
        {"buffer full, file goes on", 4, {{KLTCP_MORE_DATA, 4, 4}}, KLTCP_MORE_DATA, 4, false},
        {"pieces then end",
         10,
         {{KLTCP_MORE_CHUNKS, 3, 3}, {KLTCP_MORE_CHUNKS, 3, 3}, {0, 2, 2}},
         KLTCP_OK,
         8,
         false},
        {"more pieces announced, buffer full",
         6,
         {{KLTCP_MORE_CHUNKS, 3, 3}, {KLTCP_MORE_CHUNKS, 3, 3}},
         KLTCP_MORE_DATA,
         6,
         false},
        {"empty file", 10, {{KLTCP_END_OF_FILE, 0, 0}}, KLTCP_OK, 0, false},
        {"device error: still wanted",
         10,
         {{KLTCP_MORE_CHUNKS, 3, 3}, {KLTCP_ERR_NOTFOUND, 0, 0}},
         KLTCP_ERR_NOTFOUND,
         7,
         false},
        {"header cut short", 10, {{KLTCP_MORE_CHUNKS, 3, 3}}, KLTCP_ERR_TIMEOUT, 7, true},
        {"data shorter than announced", 10, {{0, 8, 5}}, KLTCP_ERR_TIMEOUT, 10, true},
        {"piece beyond the buffer", 10, {{0, 11, 11}}, KLTCP_ERR_TOOLONG, 10, true},
        {"second piece beyond the buffer",
         10,
         {{KLTCP_MORE_CHUNKS, 6, 6}, {0, 5, 5}},
         KLTCP_ERR_TOOLONG,
         4,
         true},
        {"length beyond 16 bits", 100000, {{0, 0x10005, 0x10005}}, KLTCP_OK, 0x10005, false},
        {"huge length", 10, {{0, 0xFFFFFFFFu, 0}}, KLTCP_ERR_TOOLONG, 10, true},
        {"empty piece announcing more",
         10,
         {{KLTCP_MORE_CHUNKS, 0, 0}, {0, 1, 1}},
         KLTCP_ERR_ANSWER,
         10,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink link(answer(c.pieces));
        // Sixteen guard bytes of 0xEE follow the `wanted` bytes that are passed in, so any write
        // past the span shows.
        std::vector<std::uint8_t> buffer(c.wanted + 16, 0xEE);
        const PieceReadResult result = readPieces(link, std::span(buffer).first(c.wanted), 1234);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.length, c.length);
        // Only answers that break the protocol close the connection; an error status from the
        // device leaves it open.
        EXPECT_EQ(link.abandoned, c.abandoned);
        // Every receive, header or data, must use the time-out given to readPieces.
        for (const std::uint32_t timeout : link.timeouts) ASSERT_EQ(timeout, 1234u);
        for (std::size_t i = c.wanted; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "written beyond";
    }
}

TEST(PieceStream, PutsThePiecesOneBehindTheOther) {
    ScriptedLink link(
        answer({{KLTCP_MORE_CHUNKS, 3, 3}, {KLTCP_MORE_CHUNKS, 2, 2}, {KLTCP_MORE_DATA, 4, 4}}));
    std::vector<std::uint8_t> buffer(9);
    const PieceReadResult result = readPieces(link, buffer, 1000);
    EXPECT_EQ(result.status, KLTCP_MORE_DATA);
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Nothing is left in the stream, so no extra header was expected after the final piece.
    EXPECT_EQ(link.left(), 0u);
}

TEST(PieceStream, LeavesWhatFollowsTheLastPieceInTheStream) {
    std::vector<std::uint8_t> bytes = answer({{0, 2, 2}});
    bytes.push_back(0x42);  // the start of the next answer
    ScriptedLink link(bytes);
    std::vector<std::uint8_t> buffer(5);
    EXPECT_EQ(readPieces(link, buffer, 1000).status, KLTCP_OK);
    // The read takes exactly the last piece's header and data and leaves the following byte for
    // the next answer.
    EXPECT_EQ(link.left(), 1u);
}

}  // namespace
}  // namespace kltcp
