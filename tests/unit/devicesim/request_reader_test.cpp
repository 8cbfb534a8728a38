/*
 * Tests read_request_header and Request against ScriptedStream, which hands out input in chosen
 * pieces. A frame opens with a little-endian 16-bit command and 16-bit header length. A header of
 * 8 or more bytes holds a 32-bit data length at offset 4 and fields after offset 8; a 4- to 7-byte
 * header has no data length. read_request_header returns exactly the header bytes. Request splits
 * them into command, lengths and extra fields. read_data then takes the bytes that follow, whose
 * unit the command decides.
 */
#include <gtest/gtest.h>

#include "kvt/devsim/request.h"
#include "scripted_stream.h"

namespace kvt::devsim {
namespace {
using fakes::frame;
using fakes::ScriptedStream;

TEST(DevsimRequestReader, ReadsHeaderFieldsAndExtraBytes) {
    ScriptedStream stream;
    // Read value: address 0x00400001 at offset 8.
    stream.feed(frame(1, {0x01, 0x00, 0x40, 0x00}, 0));
    std::vector<uint8_t> header;
    ASSERT_EQ(read_request_header(stream, header), HeaderRead::complete);
    fakes::RecordingPause pause;
    AnswerWriter answer(stream, {}, pause);
    Request request(header, stream, answer);
    EXPECT_EQ(request.command(), 1);
    EXPECT_EQ(request.header_length(), 12);
    EXPECT_EQ(request.data_length(), 0u);
    EXPECT_EQ(std::vector<uint8_t>(request.extra().begin(), request.extra().end()),
              (std::vector<uint8_t>{0x01, 0x00, 0x40, 0x00}));
    EXPECT_EQ(request.header_bytes().size(), 12u);
}

TEST(DevsimRequestReader, HeaderSplitIntoSingleBytesAndDataReadByTheHandler) {
    ScriptedStream stream;
    // Write block: 3 words (the unit is the command's business) after the header.
    stream.feed_bytewise(frame(4, {0x00, 0x00, 0x21, 0x00}, 3, {1, 0, 2, 0, 3, 0}));
    std::vector<uint8_t> header;
    ASSERT_EQ(read_request_header(stream, header), HeaderRead::complete);
    fakes::RecordingPause pause;
    AnswerWriter answer(stream, {}, pause);
    Request request(header, stream, answer);
    EXPECT_EQ(request.data_length(), 3u);
    // data_length counts 3 units, and this command's handler reads them as 2-byte words, 6 bytes
    // in all.
    std::vector<uint8_t> data(request.data_length() * 2);
    ASSERT_TRUE(request.read_data(data));
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 0, 2, 0, 3, 0}));
    // End of stream right after the data shows read_data took exactly 6 bytes and left nothing
    // behind.
    EXPECT_EQ(read_request_header(stream, header), HeaderRead::end_of_stream);
}

TEST(DevsimRequestReader, ShortHeadersWithoutDataLength) {
    ScriptedStream stream;
    // A request whose header is only the four-byte prefix followed by its own text.
    stream.feed({0x46, 0x00, 0x04, 0x00, 'P', 'O'});
    // A request that keeps text from offset 4 (header length 4 + 3).
    stream.feed({0x42, 0x00, 0x07, 0x00, 'a', 'b', 'c'});
    std::vector<uint8_t> header;
    // The reader takes only the 4 bytes the header length names, so "PO" is still unread even
    // though it came in the same piece.
    ASSERT_EQ(read_request_header(stream, header), HeaderRead::complete);
    ASSERT_EQ(header.size(), 4u);
    fakes::RecordingPause pause;
    AnswerWriter answer(stream, {}, pause);
    Request first(header, stream, answer);
    EXPECT_EQ(first.data_length(), 0u);
    EXPECT_TRUE(first.extra().empty());
    std::vector<uint8_t> text(2);
    ASSERT_TRUE(first.read_data(text));

    ASSERT_EQ(read_request_header(stream, header), HeaderRead::complete);
    Request second(header, stream, answer);
    EXPECT_EQ(second.command(), 66);
    EXPECT_EQ(second.data_length(), 0u);
    EXPECT_EQ(second.header_bytes().size(), 7u);
    EXPECT_EQ(second.header_bytes()[6], 'c');
}

struct Broken {
    const char* what;
    std::vector<uint8_t> bytes;
    HeaderRead expected;
};

TEST(DevsimRequestReader, EndsAndBreaks) {
    // No bytes at all before a header is a clean end. A header cut anywhere, or one whose length
    // field is below 4, counts as broken.
    for (const Broken& c : {
             Broken{"nothing", {}, HeaderRead::end_of_stream},
             Broken{"one byte", {0x01}, HeaderRead::broken},
             Broken{"prefix only of a 12-byte header", {0x01, 0x00, 0x0C, 0x00}, HeaderRead::broken},
             Broken{
                 "header cut in the fields", {0x01, 0x00, 0x0C, 0x00, 0, 0, 0, 0, 1, 0}, HeaderRead::broken},
             Broken{"header length 3", {0x01, 0x00, 0x03, 0x00, 0, 0, 0, 0}, HeaderRead::broken},
             Broken{"header length 0", {0x01, 0x00, 0x00, 0x00}, HeaderRead::broken},
         }) {
        ScriptedStream stream;
        if (!c.bytes.empty()) stream.feed(c.bytes);
        std::vector<uint8_t> header;
        EXPECT_EQ(read_request_header(stream, header), c.expected) << c.what;
    }
    ScriptedStream failing;
    // A negative read result means failure, unlike 0, which the stream gives for a peer that
    // closed; the reader reports it as broken.
    failing.fail_reads_with(-104);
    std::vector<uint8_t> header;
    EXPECT_EQ(read_request_header(failing, header), HeaderRead::broken);
}

TEST(DevsimRequestReader, ShortDataIsReported) {
    ScriptedStream stream;
    // The data length says 4, but only 3 bytes follow before the stream ends.
    stream.feed(frame(3, {0, 0, 0, 0}, 4, {1, 2, 3}));
    std::vector<uint8_t> header;
    ASSERT_EQ(read_request_header(stream, header), HeaderRead::complete);
    fakes::RecordingPause pause;
    AnswerWriter answer(stream, {}, pause);
    Request request(header, stream, answer);
    std::vector<uint8_t> data(4);
    EXPECT_FALSE(request.read_data(data));
}

TEST(DevsimRequestReader, LargestHeaderLength) {
    ScriptedStream stream;
    // The header length field is 16 bits, so 8 + (65535 - 8) gives the largest header it can name.
    std::vector<uint8_t> request = frame(4096, std::vector<uint8_t>(65535 - 8, 'x'), 0);
    stream.feed(request);
    std::vector<uint8_t> header;
    ASSERT_EQ(read_request_header(stream, header), HeaderRead::complete);
    EXPECT_EQ(header.size(), 65535u);
}

}  // namespace
}  // namespace kvt::devsim
