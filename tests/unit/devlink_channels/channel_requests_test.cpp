// The command channels over a scripted link: the bytes each command sends,
// how many buffers its gather send hands over, how long it waits for each
// part of the answer, and what it makes of the answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "channels/configuration_writes.h"
#include "channels/dif_command.h"
#include "channels/pai_command.h"
#include "channels/system_command.h"
#include "channels/unified_command.h"
#include "kvt/test/request_case.h"
#include "scripted_channel.h"

namespace kltcp::testing {
namespace {

// Base response time-out of the link. Commands with an extra wait (the PAI quit time-out, the
// unified extraWaitMs, the system command's time-out) expect it added to the first answer read,
// e.g. 45000 + 250 for the first case.
constexpr std::uint32_t Wait = 45000;  // the link's response time-out

using RequestCase = kvt::test::RequestCase<ScriptedChannel, Bytes>;

// Pointers whose high half the request must drop.
std::uint16_t* const FarPointer = reinterpret_cast<std::uint16_t*>(std::uintptr_t{0x7F12'8765'4321'0ABCu});

// The records and buffers are static so that the captureless lambdas can reach them, and so that
// `output` keeps one address: the expected bytes of PaiReadsTheOutputWords are built from that
// address when the table is made, and must match the address the command puts on the wire later.
std::vector<RequestCase> requestCases() {
    static std::uint16_t output[4] = {};
    static KLTCP_PAI_COMMAND pai;
    static const std::uint8_t input[5] = {1, 2, 3, 4, 5};
    static KLTCP_DIF_COMMAND dif;
    static const std::uint8_t itemA[3] = {0xA1, 0xA2, 0xA3};
    static const KLTCP_UNIFIED_ITEM twoItems[2] = {{3, const_cast<std::uint8_t*>(itemA)}, {0, nullptr}};
    static KLTCP_UNIFIED_COMMAND unified;
    static std::int32_t systemResult = 0;
    static const std::uint16_t trigger[3] = {0x0102, 0x0304, 0xFFFF};
    static const std::uint32_t broadcast[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA0B0C0D0};

    // Each case gives, in order: the name, the command to run, the scripted answer, the exact
    // bytes the link must receive, the status the command must return, and the time-out of each
    // receive.
    return {
        {"PaiWithoutOutput",
         [](ScriptedChannel& l) {
             // Only the low 32 bits of each 64-bit pointer go on the wire (0x43210ABC). The answer
             // status 0xFFFE reads as -2 once signed. With a count of 0 the command sends no read
             // request and waits only once, for Wait + 250.
             pai = {0x12, FarPointer, 7, 0x1000, FarPointer, 4, 0x2000, 250};
             return execPaiCommand(l, 5, pai, MonitorTrace(nullptr));
         },
         Bytes{}.u16(0xFFFE).u32(0),
         frame(39, 38, 0)
             .u16(0x12)
             .u32(0x43210ABC)
             .u32(7)
             .u32(0x1000)
             .u32(0x43210ABC)
             .u32(4)
             .u32(0x2000)
             .u32(250),
         -2,
         {Wait + 250}},
        {"PaiReadsTheOutputWords",
         [](ScriptedChannel& l) {
             // The answer announces 2 output words. The command then sends a second request for 2
             // words from dwOutGRAMAddr 0x2000, reads them into `output` and sets dwOutDataLength
             // to 2. With a quit time-out of 0, both waits are the plain Wait.
             pai = {0x01, nullptr, 2, 0x1000, output, 4, 0x2000, 0};
             const std::int32_t status = execPaiCommand(l, 5, pai, MonitorTrace(nullptr));
             EXPECT_EQ(std::uint32_t{pai.dwOutDataLength}, 2u);
             EXPECT_EQ(output[1], 0xBBBB);
             return status;
         },
         Bytes{}.u16(3).u32(2).u16(0xAAAA).u16(0xBBBB),
         (frame(39, 38, 0)
              .u16(1)
              .u32(0)
              .u32(2)
              .u32(0x1000)
              .u32(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(output)))
              .u32(4)
              .u32(0x2000)
              .u32(0) +
          frame(3, 12, 2).u32(0x2000)),
         3,
         {Wait, Wait}},
        {"PaiQuitTimeoutDoesNotWrap",
         [](ScriptedChannel& l) {
             // 0xFFFFFFF0 + 45000 overflows 32 bits. The expected wait is KLTCP_MAX_TIMEOUT_MS, so
             // the sum must be capped rather than wrapped to a short time-out.
             pai = {0x01, nullptr, 0, 0, nullptr, 0, 0, 0xFFFFFFF0u};
             return execPaiCommand(l, 5, pai, MonitorTrace(nullptr));
         },
         Bytes{}.u16(0).u32(0),
         frame(39, 38, 0).u16(1).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0xFFFFFFF0u),
         0,
         {KLTCP_MAX_TIMEOUT_MS}},
        {"DifWithAResult",
         [](ScriptedChannel& l) {
             // The last three fields hold stale outputs (99, 99, FarPointer). The answer is a
             // single result word, and the command must still clear the answer length and pointer.
             dif = {5, input, 0xDEAD, 99, 99, FarPointer};
             const std::int32_t status = execDifCommand(l, l, 50, dif);
             EXPECT_EQ(dif.result, -1234);
             EXPECT_EQ(dif.answerLength, 0u);
             EXPECT_EQ(dif.answerData, nullptr);
             EXPECT_EQ(dif.reserved, 0xDEADu) << "never touched";
             // Holds only because the input is non-empty: with no input, DifWithoutInput sends the
             // bare header frame.
             EXPECT_EQ(l.gatherSends, std::vector<std::size_t>{2}) << "header and input in one gather send";
             return status;
         },
         Bytes{}.u32(static_cast<std::uint32_t>(-1234)),
         frame(50, 8, 5).u8(1).u8(2).u8(3).u8(4).u8(5),
         0,
         {Wait}},
        {"DifWithoutInput",
         [](ScriptedChannel& l) {
             dif = {0, nullptr, 0, 0, 0, nullptr};
             return execDifCommand(l, l, 0x1234, dif);
         },
         Bytes{}.u32(0),
         frame(0x1234, 8, 0),
         0,
         {Wait}},
        {"DifWithABlockAnswer",
         [](ScriptedChannel& l) {
             // The answer is a result word followed by an empty block. The result 7 is kept, and
             // the answer length stays 0.
             dif = {1, input, 0, 0, 0, nullptr};
             const std::int32_t status = execDifCommand(l, l, 52, dif);
             EXPECT_EQ(dif.result, 7);
             EXPECT_EQ(dif.answerLength, 0u);
             return status;
         },
         Bytes{}.u32(7).u32(0),
         frame(52, 8, 1).u8(1),
         0,
         {Wait}},
        {"UnifiedWithoutItemsSendsTheHeaderOnly",
         [](ScriptedChannel& l) {
             // The fourth field, extraWaitMs = 500, lengthens only the first receive. The second
             // receive, for the answer count, uses the plain Wait.
             unified = {0x11, 0x22, 0x33, 500, 0, nullptr, 0, 0, nullptr};
             const std::int32_t status = execUnifiedCommand(l, l, unified);
             EXPECT_EQ(unified.result, 9);
             EXPECT_EQ(unified.answerCount, 0u);
             EXPECT_EQ(unified.answers, nullptr);
             return status;
         },
         Bytes{}.u32(9).u32(0),
         Bytes{}.u16(67).u16(20).u32(0x11).u32(0x22).u32(0x33).u32(0),
         0,
         {Wait + 500, Wait}},
        {"UnifiedWithItems",
         [](ScriptedChannel& l) {
             // The header length 28 covers the 4-byte prefix, the three words and the count (16
             // bytes), plus 4 bytes per item. The 3 data bytes of item A follow but are not
             // counted. The gather send is handed 3 buffers.
             unified = {1, 2, 3, 0, 2, twoItems, 0, 0, nullptr};
             const std::int32_t status = execUnifiedCommand(l, l, unified);
             EXPECT_EQ(l.gatherSends, std::vector<std::size_t>{3});
             return status;
         },
         Bytes{}.u32(0).u32(0),
         Bytes{}.u16(67).u16(28).u32(1).u32(2).u32(3).u32(2).u32(3).u32(0).u8(0xA1).u8(0xA2).u8(0xA3),
         0,
         {Wait, Wait}},
        {"SystemCommandOfThreeCharactersIsSevenBytes",
         [](ScriptedChannel& l) {
             // The length 7 is the 4-byte header plus the three characters, with no terminating
             // zero on the wire.
             const std::int32_t status = execSystemCommand(l, "abc", systemResult, 100);
             EXPECT_EQ(systemResult, -77);
             return status;
         },
         Bytes{}.u32(static_cast<std::uint32_t>(-77)),
         Bytes{}.u16(66).u16(7).text("abc", 3),
         0,
         {Wait + 100}},
        {"EmptySystemCommand",
         [](ScriptedChannel& l) { return execSystemCommand(l, "", systemResult, 0); },
         Bytes{}.u32(0),
         Bytes{}.u16(66).u16(4),
         0,
         {Wait}},
        {"TriggerConfig",
         [](ScriptedChannel& l) { return setTriggerConfig(l, trigger); },
         Bytes{},
         frame(15, 14, 3).u16(0x0102).u16(0x0304).u16(0xFFFF),
         0,
         {}},
        {"EmptyTriggerConfig",
         [](ScriptedChannel& l) { return setTriggerConfig(l, {}); },
         Bytes{},
         frame(15, 8, 0),
         0,
         {}},
        {"BroadcastConfigIs44Bytes",
         [](ScriptedChannel& l) {
             // The span's extent of 10 fixes the payload at 40 bytes. With the 4-byte header that
             // makes the 44 in the expected bytes.
             return setBroadcastConfig(l, std::span<const std::uint32_t, 10>(broadcast, 10));
         },
         Bytes{},
         Bytes{}.u16(68).u16(44).u32(1).u32(2).u32(3).u32(4).u32(5).u32(6).u32(7).u32(8).u32(9).u32(
             0xA0B0C0D0),
         0,
         {}},
    };
}

class ChannelRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ChannelRequest, SendsItsBytesAndReadsItsAnswer) {
    const RequestCase& c = GetParam();
    ScriptedChannel link(c.answer);
    // Beyond the status, the link must have received exactly the expected bytes and used the
    // listed time-outs. Nothing of the answer may be left, and the link must not be abandoned.
    EXPECT_EQ(c.command(link), c.result);
    EXPECT_EQ(link.sent, c.request.bytes);
    EXPECT_EQ(link.timeouts, c.waits);
    EXPECT_EQ(link.left(), 0u) << "the whole answer is read";
    EXPECT_FALSE(link.abandoned);
}

INSTANTIATE_TEST_SUITE_P(Commands, ChannelRequest, ::testing::ValuesIn(requestCases()),
                         [](const auto& testCase) { return testCase.param.name; });

TEST(UnifiedCommandCheck, RefusesRecordsThatCannotBeSent) {
    std::uint8_t byte = 0;
    KLTCP_UNIFIED_ITEM items[2] = {{1, &byte}, {1, nullptr}};
    KLTCP_UNIFIED_COMMAND record{};
    // A null record is KLTCP_ERR_NULLARG. A zeroed record (no items) is accepted.
    EXPECT_EQ(checkUnifiedCommand(nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(checkUnifiedCommand(&record), KLTCP_OK);
    record.itemCount = 1;
    EXPECT_EQ(checkUnifiedCommand(&record), KLTCP_ERR_ARG) << "items announced without an array";
    record.items = items;
    EXPECT_EQ(checkUnifiedCommand(&record), KLTCP_OK);
    record.itemCount = 2;
    EXPECT_EQ(checkUnifiedCommand(&record), KLTCP_ERR_ARG) << "an item with a length but no data";
    items[1].length = 0;
    EXPECT_EQ(checkUnifiedCommand(&record), KLTCP_OK) << "an empty item needs no data";
    std::vector<KLTCP_UNIFIED_ITEM> many(KLTCP_UNIFIED_MAX_ITEMS + 1, KLTCP_UNIFIED_ITEM{0, nullptr});
    record.items = many.data();
    record.itemCount = KLTCP_UNIFIED_MAX_ITEMS;
    EXPECT_EQ(checkUnifiedCommand(&record), KLTCP_OK);
    // The header grows 4 bytes per item. At KLTCP_UNIFIED_MAX_ITEMS it is 0xFFFC bytes; one more
    // item would make 0x10000, which no longer fits the 16-bit length field.
    EXPECT_EQ(unifiedRequestHeader(record).size(), 0xFFFFu - 3) << "the largest header still fits";
    record.itemCount = KLTCP_UNIFIED_MAX_ITEMS + 1;
    EXPECT_EQ(checkUnifiedCommand(&record), KLTCP_ERR_RANGE) << "its header length would not fit 16 bits";
}

// A send that fails ends the command with KLTCP_ERR_NOTSOCK before any receive. Both records still
// get result -5 and their stale answer fields (5 and FarPointer) cleared.
TEST(ChannelSendFailure, ResetsTheRecordAndReadsNothing) {
    ScriptedChannel link(Bytes{}.u32(0).u32(0));
    link.abandon();  // the connection is gone: every send fails
    KLTCP_DIF_COMMAND dif{0, nullptr, 0, 5, 5, FarPointer};
    EXPECT_EQ(execDifCommand(link, link, 51, dif), KLTCP_ERR_NOTSOCK);
    EXPECT_EQ(dif.result, -5);
    EXPECT_EQ(dif.answerLength, 0u);
    EXPECT_EQ(dif.answerData, nullptr);
    KLTCP_UNIFIED_COMMAND unified{
        1, 2, 3, 0, 0, nullptr, 5, 5, reinterpret_cast<KLTCP_UNIFIED_ITEM*>(FarPointer)};
    EXPECT_EQ(execUnifiedCommand(link, link, unified), KLTCP_ERR_NOTSOCK);
    EXPECT_EQ(unified.result, -5);
    EXPECT_EQ(unified.answerCount, 0u);
    EXPECT_EQ(unified.answers, nullptr);
    EXPECT_TRUE(link.timeouts.empty());
}

}  // namespace
}  // namespace kltcp::testing
