// The administration requests as the device link builds them, and which
// answers it takes: byte layouts, argument limits and the answer checks.
#include <gtest/gtest.h>
#include <kltcp20_status.h>

#include <cstring>
#include <string>
#include <vector>

#include "admin/device_control.h"
#include "admin/file_entry_wire.h"
#include "admin/small_files.h"
#include "base/admin_datagram.h"

namespace kltcp::admin {
namespace {

// Copies `length` bytes from offset `at` into a string, keeping embedded zero bytes so they can be
// compared.
std::string textAt(const Bytes& bytes, std::size_t at, std::size_t length) {
    return {reinterpret_cast<const char*>(bytes.data() + at), length};
}

// The write request is 329 bytes. The four text lengths at 25 to 31 exclude the zero byte, but
// each text is packed from offset 35 with its zero byte. For example, 7 + 1 + 6 + 1 + 3 + 1 gives
// 19 bytes. An absent text is marked 0xFFFF and takes no room.
TEST(EntryRequests, WriteCarriesEveryPresentTextWithItsZeroByteAndMarksAbsentOnes) {
    Bytes request;
    const EntryWrite write{{"\\pctcp.eth", "general", std::nullopt, "domain"}, "lab", 0, 2};
    ASSERT_EQ(buildEntryWrite(0x1234, "Dev1", write, request), KLTCP_OK);
    ASSERT_EQ(request.size(), 329u);
    EXPECT_EQ(textAt(request, 0, 4), std::string("\x23\x14\x07\x00", 4));
    EXPECT_EQ(readU16(request, 4), 0x1234);
    // The device name goes out at offset 6 in a 17-byte field that is padded with zeros.
    EXPECT_EQ(textAt(request, 6, 17), std::string("Dev1") + std::string(13, '\0'));
    EXPECT_EQ(readU16(request, 23), 2);       // operation
    EXPECT_EQ(readU16(request, 25), 7);       // section
    EXPECT_EQ(readU16(request, 27), 0xFFFF);  // no subsection
    EXPECT_EQ(readU16(request, 29), 6);       // key
    EXPECT_EQ(readU16(request, 31), 3);       // value
    EXPECT_EQ(readU16(request, 33), 0);       // option
    EXPECT_EQ(textAt(request, 35, 19), std::string("general\0domain\0lab\0", 19));
    EXPECT_EQ(request[35 + 19], 0);
    // The four-byte value 0x12345678 at 291 and the 1 at 295 come before the file name at 297.
    EXPECT_EQ(readU32(request, 291), 0x12345678u);
    EXPECT_EQ(readU16(request, 295), 1);
    EXPECT_EQ(textAt(request, 297, 11), std::string("\\pctcp.eth\0", 11));
}

// A read has no value length or option field, so its three lengths sit at 23 to 27, its texts
// start at 29, and everything behind them moves 6 bytes earlier than in a write.
TEST(EntryRequests, ReadHasItsOwnLayout) {
    Bytes request;
    ASSERT_EQ(buildEntryRead(9, "Dev1", {"\\pctcp.eth", "ifcust", "0", "ip-address"}, request), KLTCP_OK);
    ASSERT_EQ(request.size(), 323u);
    EXPECT_EQ(readU16(request, 2), 9);
    EXPECT_EQ(readU16(request, 4), 9);
    EXPECT_EQ(readU16(request, 23), 6);
    EXPECT_EQ(readU16(request, 25), 1);
    EXPECT_EQ(readU16(request, 27), 10);
    EXPECT_EQ(textAt(request, 29, 20), std::string("ifcust\0"
                                                   "0\0ip-address\0",
                                                   20));
    EXPECT_EQ(readU32(request, 285), 0x12345678u);
    EXPECT_EQ(readU16(request, 289), 1);
    EXPECT_EQ(textAt(request, 291, 10), "\\pctcp.eth");
}

// Each text may have up to 64 characters and the file name up to 31. An empty file or section is
// refused with KLTCP_ERR_ARG rather than KLTCP_ERR_TOOLONG.
TEST(EntryRequests, ArgumentLimits) {
    const std::string text64(64, 'k'), text65(65, 'k');
    const std::string file31(31, 'f'), file32(32, 'f');
    struct Case {
        const char* what;
        EntryWrite write;
        std::int32_t expected;
    };
    // The text area runs from offset 35 to the value at 291, which is 256 bytes, so three 65-byte
    // texts fit and four do not.
    const Case cases[] = {
        {"texts of 64 characters", {{"f", text64, text64, text64}, std::nullopt}, KLTCP_OK},
        {"a text of 65 characters", {{"f", "s", std::nullopt, text65}, "v"}, KLTCP_ERR_TOOLONG},
        {"a value of 65 characters", {{"f", "s", std::nullopt, "k"}, text65}, KLTCP_ERR_TOOLONG},
        // 4 x 64 characters and their zero bytes are 260 bytes: above the text area.
        {"texts beyond the text area", {{"f", text64, text64, text64}, text64}, KLTCP_ERR_TOOLONG},
        {"a file name of 31 characters", {{file31, "s", std::nullopt, "k"}, "v"}, KLTCP_OK},
        {"a file name of 32 characters", {{file32, "s", std::nullopt, "k"}, "v"}, KLTCP_ERR_TOOLONG},
        {"no file", {{"", "s", std::nullopt, "k"}, "v"}, KLTCP_ERR_ARG},
        {"no section", {{"f", "", std::nullopt, "k"}, "v"}, KLTCP_ERR_ARG},
    };
    for (const Case& c : cases) {
        Bytes request;
        EXPECT_EQ(buildEntryWrite(1, "Dev1", c.write, request), c.expected) << c.what;
    }
    Bytes request;
    // A read without a key is refused, even though a write with no value is accepted above.
    EXPECT_EQ(buildEntryRead(1, "Dev1", {"f", "s", std::nullopt, std::nullopt}, request), KLTCP_ERR_ARG);
}

// A cancel uses operation 4 and sends a one-character blank section with its zero byte; the
// subsection, key and value are marked absent.
TEST(EntryRequests, CancelNamesTheSectionBlankAndNothingElse) {
    Bytes request;
    ASSERT_EQ(buildEntryWrite(3, "Dev1", cancelWrite("\\pctcp.ppp"), request), KLTCP_OK);
    EXPECT_EQ(readU16(request, 23), 4);
    EXPECT_EQ(readU16(request, 25), 1);
    EXPECT_EQ(readU16(request, 27), 0xFFFF);
    EXPECT_EQ(readU16(request, 29), 0xFFFF);
    EXPECT_EQ(readU16(request, 31), 0xFFFF);
    EXPECT_EQ(textAt(request, 35, 2), std::string(" \0", 2));
}

// The path may have up to 63 characters. In mode 5 the content may have up to 349 characters and
// is appended, so the request is 88 bytes plus the content length.
TEST(SmallFileRequests, PathAndContentLimits) {
    Bytes request;
    EXPECT_EQ(buildSmallFileRequest("Dev1", 6, std::string(63, 'p'), "", request), KLTCP_OK);
    EXPECT_EQ(buildSmallFileRequest("Dev1", 6, std::string(64, 'p'), "", request), KLTCP_ERR_ARG);
    EXPECT_EQ(buildSmallFileRequest("Dev1", 5, "\\x", std::string(349, 'c'), request), KLTCP_OK);
    EXPECT_EQ(request.size(), 88u + 349u);
    EXPECT_EQ(buildSmallFileRequest("Dev1", 5, "\\x", std::string(350, 'c'), request), KLTCP_ERR_ARG);
    // Only a write carries content, however long it is.
    EXPECT_EQ(buildSmallFileRequest("Dev1", 7, "\\x", std::string(500, 'c'), request), KLTCP_OK);
    EXPECT_EQ(request.size(), 88u);
}

// An empty path still goes out as a single zero byte at 23. The content starts at 87, so the
// one-character content "1" and its zero byte make 89 bytes.
TEST(SmallFileRequests, EmptyPathIsSent) {
    Bytes request;
    ASSERT_EQ(buildSmallFileRequest("Dev1", 5, "", "1", request), KLTCP_OK);
    ASSERT_EQ(request.size(), 89u);
    EXPECT_EQ(readU16(request, 2), 12);
    EXPECT_EQ(textAt(request, 4, 5), std::string("Dev1\0", 5));
    EXPECT_EQ(readU16(request, 21), 5);
    EXPECT_EQ(request[23], 0);
    EXPECT_EQ(textAt(request, 87, 2), std::string("1\0", 2));
}

// The 54-byte type-16 request holds the name at 21, padded with blanks to 32 characters and
// followed by a zero byte. For example, "Abcde" gets 27 blanks.
TEST(LongNameRequest, NameIsPaddedWithBlanksAndEndsWithAZeroByte) {
    const Bytes request = setLongNameRequest("Dev1", "Abcde");
    ASSERT_EQ(request.size(), 54u);
    EXPECT_EQ(readU16(request, 2), 16);
    EXPECT_EQ(textAt(request, 21, 33), "Abcde" + std::string(27, ' ') + std::string(1, '\0'));
}

// A 19-character device name is cut to its first 16 characters, followed by the zero byte.
TEST(DeviceName, AtMostSixteenCharactersGoOut) {
    Bytes request;
    ASSERT_EQ(buildSmallFileRequest("ABCDEFGHIJKLMNOPQRS", 6, "\\x", "", request), KLTCP_OK);
    EXPECT_EQ(textAt(request, 4, 17), std::string("ABCDEFGHIJKLMNOP\0", 17));
}

// ---- answers ----

constexpr std::uint32_t OwnPc = 0x0100007F;  // 127.0.0.1 in network order
constexpr std::uint32_t OtherPc = 0x010200C0;

// Builds a 12-byte answer of type 8 with the sequence at 4, the PC address at 6 and the signed
// 16-bit result at 10. Resizing then cuts it short or pads it with zeros to test the exact-length
// check.
Bytes entryWriteAnswer(std::uint16_t sequence, std::uint32_t pc, std::int16_t result, std::size_t size = 12) {
    Bytes answer(12, 0);
    answer[0] = 0x23;
    answer[1] = 0x14;
    writeU16(answer, 2, 8);
    writeU16(answer, 4, sequence);
    std::memcpy(answer.data() + 6, &pc, 4);
    writeU16(answer, 10, static_cast<std::uint16_t>(result));
    answer.resize(size);
    return answer;
}

// An answer is taken only when its type, its exact length, its sequence and the PC test all match.
// The result -3281 must come back signed from its 16-bit field.
TEST(AdminAnswers, TakenOnlyWithTheRightTypeLengthSequenceAndPcAddress) {
    const PcAddressTest ours = [](std::uint32_t address) { return address == OwnPc; };
    struct Case {
        const char* what;
        Bytes answer;
        bool taken;
    };
    Bytes otherType = entryWriteAnswer(5, OwnPc, 0);
    // Changes only the low byte of the type field at offset 2.
    otherType[2] = 10;
    const Case cases[] = {
        {"right", entryWriteAnswer(5, OwnPc, -3281), true},
        {"other sequence number", entryWriteAnswer(6, OwnPc, 0), false},
        {"foreign PC address", entryWriteAnswer(5, OtherPc, 0), false},
        {"one byte short", entryWriteAnswer(5, OwnPc, 0, 11), false},
        {"one byte long", entryWriteAnswer(5, OwnPc, 0, 13), false},
        {"other type", otherType, false},
    };
    for (const Case& c : cases) {
        const auto parsed = parseAdminAnswer(c.answer, EntryWriteAnswer, 5, ours);
        EXPECT_EQ(parsed.has_value(), c.taken) << c.what;
        if (parsed) {
            EXPECT_EQ(parsed->result, -3281) << c.what;
        }
    }
}

// A small-file answer has the type at 2, the PC address at 4, the result at 8 and the body from
// 10. A 73-byte answer is refused, while a 400-byte answer is taken with its body capped at 350
// bytes, which is 360 bytes in all.
TEST(AdminAnswers, SmallFileAnswerIsReadUpTo360Bytes) {
    const PcAddressTest ours = [](std::uint32_t address) { return address == OwnPc; };
    const auto answer = [](std::size_t size) {
        Bytes bytes(size, 'x');
        bytes[0] = 0x23;
        bytes[1] = 0x14;
        writeU16(bytes, 2, 13);
        std::memcpy(bytes.data() + 4, &OwnPc, 4);
        writeU16(bytes, 8, 0);
        return bytes;
    };
    EXPECT_FALSE(parseAdminAnswer(answer(73), SmallFileAnswer, 0, ours));
    const Bytes longAnswer = answer(400);  // text without a zero byte
    const auto parsed = parseAdminAnswer(longAnswer, SmallFileAnswer, 0, ours);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->body.size(), 350u);
    // textIn finds no zero byte in the body, so the whole 350-byte body is the text.
    EXPECT_EQ(textIn(parsed->body).size(), 350u);
}

}  // namespace
}  // namespace kltcp::admin
