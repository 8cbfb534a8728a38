// The memory, value, control and long-name commands over a scripted link:
// the bytes each command sends, the answers it waits for (and how long), and
// what it makes of them.
#include <gtest/gtest.h>
#include <kltcp20_device_words.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/control_commands.h"
#include "commands/i2c_commands.h"
#include "commands/long_name_commands.h"
#include "commands/memory_commands.h"
#include "kvt/test/request_case.h"
#include "scripted_link.h"

namespace kltcp::testing {
namespace {

constexpr std::uint32_t Wait = 45000;  // the link's response time-out

using CommandCase = kvt::test::RequestCase<CommandLink, Bytes>;

// Turns a brace list into a vector, so the static word lists below can be built in one line each.
std::vector<std::uint16_t> words(std::initializer_list<std::uint16_t> list) {
    return list;
}

// The buffers and word lists are static because the capture-free lambdas can only reach them that
// way. They must also outlive this call, since the tests run the lambdas later.
std::vector<CommandCase> commandCases() {
    static std::uint16_t value = 0;
    // The output of ReadBlock and I2cReceive, large enough for both.
    static std::vector<std::uint16_t> block(8);
    static std::vector<std::uint32_t> dwords(4);
    // Sized to the split of the FIFO header answer: 36 bytes for the first part and 30 for the
    // second.
    static std::vector<std::uint8_t> fifoFirst(36), fifoSecond(30);
    // Room for a 32-character long name and its terminator.
    static char longName[33];
    // Code 2 takes 3 head words. The frame length is 8 + 6 = 14, and the other 4 words go as 8
    // data bytes.
    static const std::vector<std::uint16_t> i2c2 = words({2, 0x11, 0x22, 1, 2, 3, 4});
    // Code 17 takes 6 head words, so the frame length is 20 and no data bytes follow.
    static const std::vector<std::uint16_t> i2c17 = words({17, 0x1234, 0x50, 0, 0, 257});
    // Code 99 has no head: the frame length stays 8 and all 3 words go as 6 data bytes.
    static const std::vector<std::uint16_t> i2cOther = words({99, 1, 2});
    // Code 5 needs 5 head words, but the list has 4, so the command is refused with RANGE before
    // anything is sent.
    static const std::vector<std::uint16_t> i2cShort = words({5, 1, 2, 3});
    static const std::vector<std::uint16_t> two = words({0x1111, 0x2222});
    // A local array, captured by copy in its lambda.
    const std::uint8_t arbiter[3] = {0xA1, 0xB2, 0xC3};

    // Each case gives the name, the call, the scripted answer, the exact bytes sent, the result
    // and the receive waits. Write modes 1 and 3 use code 4 with no answer. Mode 2 uses code 23,
    // waits 1500 ms more, and 0xFFFB reads as -5. Modes 0 and 4 send nothing. One dword uses code
    // 34, and more or none use 36. RackLogIn negates its answer, so 0xFFFF gives 1, and it allows
    // 16 characters. ChangeLongName sends the terminator too, 6 + 1 = 7 bytes, and refuses 33
    // characters.
    return {
        {"ReadValue",
         [](CommandLink& l) { return readValue(l, 0x00123456, value); },
         Bytes{}.u16(0xBEEF),
         frame(1, 12, 0).u32(0x00123456),
         0,
         {Wait}},
        {"WriteValue",
         [](CommandLink& l) { return writeValue(l, 0x400001, KLTCP_MARKER_WORD); },
         Bytes{},
         frame(2, 14, 0).u32(0x400001).u16(KLTCP_MARKER_WORD),
         0,
         {}},
        {"ReadBlock",
         [](CommandLink& l) { return readBlock(l, 0x210000, block.data(), 3); },
         Bytes{}.u16(1).u16(2).u16(3),
         frame(3, 12, 3).u32(0x210000),
         0,
         {Wait}},
        {"ReadBlockOfNothing",
         [](CommandLink& l) { return readBlock(l, 0x210000, block.data(), 0); },
         Bytes{},
         frame(3, 12, 0).u32(0x210000),
         0,
         {}},
        {"WriteBlockMode1",
         [](CommandLink& l) { return writeBlock(l, 0x600000, two.data(), 2, 1); },
         Bytes{},
         frame(4, 12, 2).u32(0x600000).u16(0x1111).u16(0x2222),
         0,
         {}},
        {"WriteBlockMode3",
         [](CommandLink& l) { return writeBlock(l, 0x600000, two.data(), 2, 3); },
         Bytes{},
         frame(4, 12, 2).u32(0x600000).u16(0x1111).u16(0x2222),
         0,
         {}},
        {"WriteBlockMode2",
         [](CommandLink& l) { return writeBlock(l, 0x210000, two.data(), 2, 2); },
         Bytes{}.u16(0xFFFB),
         frame(23, 12, 2).u32(0x210000).u16(0x1111).u16(0x2222),
         -5,
         {Wait + 1500}},
        {"WriteBlockMode4",
         [](CommandLink& l) { return writeBlock(l, 0x210000, two.data(), 2, 4); },
         Bytes{},
         Bytes{},
         KLTCP_ERR_ANSWER,
         {}},
        {"WriteBlockMode0",
         [](CommandLink& l) { return writeBlock(l, 0x210000, two.data(), 2, 0); },
         Bytes{},
         Bytes{},
         KLTCP_ERR_ANSWER,
         {}},
        {"ReadDWordBlockOfOne",
         [](CommandLink& l) { return readDWordBlock(l, 0x1000, dwords.data(), 1); },
         Bytes{}.u32(0x12345678).u16(0),
         frame(34, 12, 1).u32(0x1000),
         0,
         {Wait, Wait}},
        {"ReadDWordBlockOfTwo",
         [](CommandLink& l) { return readDWordBlock(l, 0x1000, dwords.data(), 2); },
         Bytes{}.u32(1).u32(2).u16(0xFFFF),
         frame(36, 12, 2).u32(0x1000),
         -1,
         {Wait, Wait}},
        {"ReadDWordBlockOfNothing",
         [](CommandLink& l) { return readDWordBlock(l, 0x1000, dwords.data(), 0); },
         Bytes{},
         frame(36, 12, 0).u32(0x1000),
         0,
         {}},
        {"WriteArbiterBlock",
         [arbiter](CommandLink& l) { return writeArbiterBlock(l, 0x30, arbiter, 3); },
         Bytes{},
         frame(16, 12, 3).u32(0x30).u8(0xA1).u8(0xB2).u8(0xC3),
         0,
         {}},
        {"GetFifoHeader",
         [](CommandLink& l) { return getFifoHeader(l, 0x4000, fifoFirst.data(), fifoSecond.data(), 7); },
         Bytes{}.u16(0xFFFE).fill(66, 0x55),
         frame(17, 14, 0).u32(0x4000).u16(7),
         -2,
         {Wait}},
        {"I2cHeadOfThree",
         [](CommandLink& l) { return i2cWriteCommand(l, i2c2.data(), 7); },
         Bytes{},
         frame(13, 14, 8).u16(2).u16(0x11).u16(0x22).u16(1).u16(2).u16(3).u16(4),
         0,
         {}},
        {"I2cHeadOfSix",
         [](CommandLink& l) { return i2cWriteCommand(l, i2c17.data(), 6); },
         Bytes{},
         frame(13, 20, 0).u16(17).u16(0x1234).u16(0x50).u16(0).u16(0).u16(257),
         0,
         {}},
        {"I2cUnknownOperationHasNoHead",
         [](CommandLink& l) { return i2cWriteCommand(l, i2cOther.data(), 3); },
         Bytes{},
         frame(13, 8, 6).u16(99).u16(1).u16(2),
         0,
         {}},
        {"I2cShorterThanItsHead",
         [](CommandLink& l) { return i2cWriteCommand(l, i2cShort.data(), 4); },
         Bytes{},
         Bytes{},
         KLTCP_ERR_RANGE,
         {}},
        {"I2cEmptyList",
         [](CommandLink& l) { return i2cWriteCommand(l, i2cShort.data(), 0); },
         Bytes{},
         Bytes{},
         KLTCP_ERR_RANGE,
         {}},
        {"I2cReceive",
         [](CommandLink& l) { return i2cReceiveBlock(l, block.data(), 2); },
         Bytes{}.u16(0).u16(9),
         Bytes{},
         0,
         {Wait + 5000}},
        {"SetRebootAccepted",
         [](CommandLink& l) { return setReboot(l); },
         Bytes{}.u16(KLTCP_MARKER_WORD),
         frame(20, 8, 0),
         0,
         {Wait}},
        {"SetRebootRefused",
         [](CommandLink& l) { return setReboot(l); },
         Bytes{}.u16(0x0001),
         frame(20, 8, 0),
         KLTCP_ERR_ANSWER,
         {Wait}},
        {"ResetDevice",
         [](CommandLink& l) { return resetDevice(l, 7, 3000); },
         Bytes{}.u32(static_cast<std::uint32_t>(-12)),
         frame(60, 10, 0).u16(7),
         -12,
         {Wait + 3000}},
        {"RackLogIn",
         [](CommandLink& l) { return rackLogIn(l, "RACK1"); },
         Bytes{}.u16(0),
         frame(28, 13, 0).text("RACK1", 5),
         0,
         {Wait}},
        {"RackLogInAnswerNegated",
         [](CommandLink& l) { return rackLogIn(l, "RACK1"); },
         Bytes{}.u16(3),
         frame(28, 13, 0).text("RACK1", 5),
         -3,
         {Wait}},
        {"RackLogInNegativeAnswer",
         [](CommandLink& l) { return rackLogIn(l, "0123456789ABCDEF"); },
         Bytes{}.u16(0xFFFF),
         frame(28, 24, 0).text("0123456789ABCDEF", 16),
         1,
         {Wait}},
        {"RackLogInNameTooLong",
         [](CommandLink& l) { return rackLogIn(l, "0123456789ABCDEFG"); },
         Bytes{},
         Bytes{},
         KLTCP_ERR_RANGE,
         {}},
        {"GetLongName",
         [](CommandLink& l) { return getLongName(l, longName); },
         Bytes{}.text("Hall 3", 6).fill(27, 0),
         frame(4352, 8, 0),
         0,
         {Wait}},
        {"ChangeLongName",
         [](CommandLink& l) { return changeLongName(l, "Hall 3"); },
         Bytes{}.u16(0xFFFA),
         frame(8, 15, 0).text("Hall 3", 7),
         -6,
         {Wait + 1500}},
        {"ChangeLongNameOf32",
         [](CommandLink& l) { return changeLongName(l, std::string(32, 'x').c_str()); },
         Bytes{}.u16(0),
         frame(8, 41, 0).text(std::string(32, 'x').c_str(), 33),
         0,
         {Wait + 1500}},
        {"ChangeLongNameOf33",
         [](CommandLink& l) { return changeLongName(l, std::string(33, 'x').c_str()); },
         Bytes{},
         Bytes{},
         KLTCP_ERR_RANGE,
         {}},
    };
}

class CommandRequestTest : public ::testing::TestWithParam<CommandCase> {};

// Every case must also consume its whole scripted answer, so an answer read short would fail here.
TEST_P(CommandRequestTest, SendsItsRequestAndReadsItsAnswer) {
    const CommandCase& c = GetParam();
    ScriptedLink link;
    link.reply(c.answer);
    EXPECT_EQ(c.command(link), c.result);
    EXPECT_EQ(link.sent, c.request.bytes);
    EXPECT_EQ(link.receiveTimeouts, c.waits);
    EXPECT_TRUE(link.answer.empty()) << "answer bytes left unread";
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandRequestTest, ::testing::ValuesIn(commandCases()),
                         [](const auto& testCase) { return testCase.param.name; });

// Every command hands a failed transfer back unchanged (the link has closed
// the connection already).
TEST(CommandFailureTest, TransferFailuresAreReturned) {
    std::uint16_t value = 0;
    ScriptedLink refusing;
    // A socket status from the send comes back unchanged, and no receive follows.
    refusing.sendStatus = KLTCP_SOCKET_ERROR(10054);
    EXPECT_EQ(readValue(refusing, 1, value), KLTCP_SOCKET_ERROR(10054));
    EXPECT_TRUE(refusing.receiveSizes.empty());

    ScriptedLink silent;  // no answer at all
    // An empty script makes both commands end in a time-out.
    EXPECT_EQ(readValue(silent, 1, value), KLTCP_ERR_TIMEOUT);
    EXPECT_EQ(setReboot(silent), KLTCP_ERR_TIMEOUT);

    ScriptedLink shortAnswer;  // the device stops inside its answer
    // Two dwords need 8 bytes plus a 2-byte status, but only 4 arrive.
    shortAnswer.reply(Bytes{}.u16(0).u16(1));
    std::vector<std::uint32_t> dwords(2);
    EXPECT_EQ(readDWordBlock(shortAnswer, 0, dwords.data(), 2), KLTCP_ERR_TIMEOUT);
}

// 5000 words are 10000 bytes, received as 8192 + 1808 with no status word after them.
TEST(BlockPiecesTest, ReadBlockOf5000WordsArrivesIn8192And1808Bytes) {
    ScriptedLink link;
    Bytes answer;
    for (std::uint16_t i = 0; i < 5000; ++i) answer.u16(i);
    link.reply(answer);
    std::vector<std::uint16_t> buffer(5000);
    ASSERT_EQ(readBlock(link, 0x210000, buffer.data(), 5000), 0);
    EXPECT_EQ(link.receiveSizes, (std::vector<std::uint32_t>{8192, 1808}));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[4096], 4096);
    EXPECT_EQ(buffer[4999], 4999);
}

// The 12-byte request header is sent alone, then the 10000 data bytes in pieces of at most 8192.
TEST(BlockPiecesTest, WriteBlockSendsItsDataIn8192BytePieces) {
    ScriptedLink link;
    std::vector<std::uint16_t> data(5000, 0xABCD);
    ASSERT_EQ(writeBlock(link, 0x210000, data.data(), 5000, 1), 0);
    EXPECT_EQ(link.sendSizes, (std::vector<std::uint32_t>{12, 8192, 1808}));
}

// 3000 dwords are 12000 bytes, received as 8192 + 3808, then the 2-byte status separately.
TEST(BlockPiecesTest, DWordBlockPiecesThenItsStatus) {
    ScriptedLink link;
    link.reply(Bytes{}.fill(3000 * 4, 0x11).u16(0));
    std::vector<std::uint32_t> buffer(3000);
    ASSERT_EQ(readDWordBlock(link, 0, buffer.data(), 3000), 0);
    EXPECT_EQ(link.receiveSizes, (std::vector<std::uint32_t>{8192, 3808, 2}));
    EXPECT_EQ(buffer[2999], 0x11111111u);
}

TEST(CommandAnswerTest, ValuesAndPartsLandWhereTheyBelong) {
    ScriptedLink link;
    link.reply(Bytes{}.u16(0xBEEF));
    std::uint16_t value = 0;
    ASSERT_EQ(readValue(link, 7, value), 0);
    EXPECT_EQ(value, 0xBEEF);

    Bytes fifo = Bytes{}.u16(0);
    for (int i = 0; i < 66; ++i) fifo.u8(static_cast<std::uint8_t>(i));
    link.reply(fifo);
    // One guard byte past each part catches a write beyond 36 or 30 bytes.
    std::vector<std::uint8_t> first(37, 0xEE), second(31, 0xEE);
    ASSERT_EQ(getFifoHeader(link, 0, first.data(), second.data(), 0), 0);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[35], 35);
    EXPECT_EQ(first[36], 0xEE) << "written beyond the first part";
    EXPECT_EQ(second[0], 36);
    EXPECT_EQ(second[29], 65);
    EXPECT_EQ(second[30], 0xEE) << "written beyond the second part";
}

// All 33 answered bytes are 'N', yet the name ends after 32, so the last byte is always replaced
// by the terminator.
TEST(CommandAnswerTest, LongNameIsAlwaysTerminated) {
    ScriptedLink link;
    link.reply(Bytes{}.fill(33, 'N'));
    char name[33];
    ASSERT_EQ(getLongName(link, name), 0);
    EXPECT_EQ(std::string(name), std::string(32, 'N'));
}

TEST(I2cHeadTest, HeadWordsPerOperationCode) {
    // Codes not listed here, for example 0, 22 and 100, get 0 head words.
    const std::vector<std::pair<std::vector<std::uint16_t>, std::uint16_t>> table = {
        {{1, 3}, 2},
        {{2}, 3},
        {{4, 6, 7, 8, 9, 13, 14, 15, 18, 19, 20, 21}, 4},
        {{5, 10, 11, 12, 16}, 5},
        {{17}, 6},
        {{0, 22, 100, 0xFFFF}, 0},
    };
    for (const auto& [codes, head] : table) {
        for (const std::uint16_t code : codes) EXPECT_EQ(i2cHeadWords(code), head) << "operation " << code;
    }
}

// 4093 words are 8186 bytes, plus 8 header bytes is 8194, over 8192. 4092 words give exactly 8192
// and are sent.
TEST(I2cHeadTest, ListsBeyondTheRequestBufferAreRefused) {
    std::vector<std::uint16_t> list(4093, 0);
    list[0] = 99;
    ScriptedLink link;
    EXPECT_EQ(i2cWriteCommand(link, list.data(), 4093), KLTCP_ERR_RANGE);
    EXPECT_TRUE(link.sent.empty());
    ASSERT_EQ(i2cWriteCommand(link, list.data(), 4092), 0);
    EXPECT_EQ(link.sent.size(), 8192u);
}

// The repeat rule of readValue: an answer slower than 1500 ms is asked for
// again, unless it is the state word 0x500286 with bit 7 clear.
struct RepeatCase {
    const char* name;
    std::uint32_t address;
    // The word answered to the first request.
    std::uint16_t firstAnswer;
    // How long the first answer takes; the rule compares this against 1500.
    std::uint32_t firstDelayMs;
    bool repeated;
};

class ReadValueRepeatTest : public ::testing::TestWithParam<RepeatCase> {};

// The second answer, 0x0777, is also slow. Seeing only two requests shows a command is repeated at
// most once.
TEST_P(ReadValueRepeatTest, SlowAnswersAreAskedForAgain) {
    const RepeatCase& c = GetParam();
    ScriptedLink link;
    link.reply(Bytes{}.u16(c.firstAnswer).u16(0x0777));
    link.answerDelays = {c.firstDelayMs, 3000};  // the second answer is slow too: no third request
    std::uint16_t value = 0;
    ASSERT_EQ(readValue(link, c.address, value), 0);
    const Bytes request = frame(1, 12, 0).u32(c.address);
    std::vector<std::uint8_t> expected = request.bytes;
    if (c.repeated) expected.insert(expected.end(), request.bytes.begin(), request.bytes.end());
    EXPECT_EQ(link.sent, expected);
    EXPECT_EQ(value, c.repeated ? 0x0777 : c.firstAnswer);
}

// Only bit 7 of the low byte counts at 0x500286: 0x12 stands, 0x85 repeats and 0xFF12 stands. Any
// other address repeats when slow. The limit is inclusive, so 1500 ms stands and 1501 repeats.
INSTANTIATE_TEST_SUITE_P(
    Rule, ReadValueRepeatTest,
    ::testing::Values(RepeatCase{"StateWordBit7ClearStands", 0x500286, 0x0012, 2000, false},
                      RepeatCase{"StateWordBit7SetRepeats", 0x500286, 0x0085, 2000, true},
                      RepeatCase{"StateWordHighByteDoesNotCount", 0x500286, 0xFF12, 2000, false},
                      RepeatCase{"OtherAddressRepeats", 0x500287, 0x0012, 2000, true},
                      RepeatCase{"AnswerOf1500MsStands", 0x100, 0x0085, 1500, false},
                      RepeatCase{"AnswerOf1501MsRepeats", 0x100, 0x0085, 1501, true}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace kltcp::testing
