// What the command channel exports make of the simulated device's answers:
// PAI output cut to the caller's buffer, the monitor's lines, DIF blocks
// joined, unified answer items, and the memory handed out, released with the
// platform's named functions (the sanitizer build's leak check sees any block
// left behind).
#include <kvt/platform.h>

#include <string>
#include <vector>

#include "channel_device.h"
#include "wire_bytes.h"

namespace kltcp::test {
namespace {

using kltcp::testing::frame;

// Copies answerLength bytes from answerData into a vector; a length of 0 gives an empty vector. It
// must run before releaseDifAnswer, which frees the block it reads.
Data difAnswer(const KLTCP_DIF_COMMAND& record) {
    const auto* data = static_cast<const std::uint8_t*>(record.answerData);
    return Data(data, data + record.answerLength);
}

// Frees the answer block from the process heap and expects HeapFree to report success (nonzero); a
// record without an answer is skipped. Setting answerData to null afterwards keeps a second call
// from freeing the same block again.
void releaseDifAnswer(KLTCP_DIF_COMMAND& record) {
    if (record.answerData != nullptr) {
        EXPECT_NE(HeapFree(GetProcessHeap(), 0, record.answerData), 0);
    }
    record.answerData = nullptr;
}

// GlobalHandle maps the data pointer back to its block handle. GlobalUnlock returning 0 means no
// lock is left, and GlobalFree returns null on success. An ASSERT failing here only leaves this
// helper, so the caller's loop goes on.
void releaseBlock(void* data) {
    HGLOBAL block = GlobalHandle(data);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalUnlock(block), 0);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

// Frees each item's block before the answers array, because the item pointers are read out of that
// array. Items with null data, which is how empty items come back, have no block to free.
void releaseUnifiedAnswer(KLTCP_UNIFIED_COMMAND& record) {
    for (std::uint32_t i = 0; i < record.answerCount; ++i) {
        if (record.answers[i].data != nullptr) releaseBlock(record.answers[i].data);
    }
    if (record.answers != nullptr) releaseBlock(record.answers);
    record.answers = nullptr;
}

// Copies each answer item into its own vector, in item order, so the items can be compared as
// values rather than through the library's blocks.
std::vector<Data> unifiedAnswer(const KLTCP_UNIFIED_COMMAND& record) {
    std::vector<Data> items;
    for (std::uint32_t i = 0; i < record.answerCount; ++i) {
        const auto* data = static_cast<const std::uint8_t*>(record.answers[i].data);
        items.emplace_back(data, data + record.answers[i].length);
    }
    return items;
}

// A function-local static, because keepLine is passed as a plain function pointer and has no other
// way to reach the list. The list outlives each test, so tests clear it before they use it.
std::vector<std::string>& monitorLines() {
    static std::vector<std::string> lines;
    return lines;
}

// Monitor callback: keeps each line's text, ignores both integer arguments and returns 1 every
// time.
std::int32_t keepLine(const char* text, std::int32_t, std::int32_t) {
    monitorLines().emplace_back(text);
    return 1;
}

using ChannelAnswers = ChannelDeviceTest;

TEST_F(ChannelAnswers, PaiReadsNoMoreWordsThanTheBufferTakes) {
    device().memory().poke(0x1000, 0x6666);
    std::vector<std::uint16_t> output(40);  // exactly the capacity: any word more is an overflow
    // The device is asked to fill 100 words, but the output holds only 40. The export still
    // returns -5, reports 40 as the output length, and all 40 words hold the poked value.
    KLTCP_PAI_COMMAND command{kvt::devsim::kPaiFill, nullptr, 100, 0x1000, output.data(), 40, 0x2000, 0};
    EXPECT_EQ(KLTCP_ExecPAICommand(connection, &command), -5);
    EXPECT_EQ(std::uint32_t{command.dwOutDataLength}, 40u);
    EXPECT_EQ(output, std::vector<std::uint16_t>(40, 0x6666));
    const std::vector<Data> requests = takeRequests();
    // Two requests are expected: the PAI command itself and the read of its output block. The read
    // must name 0x2000 and 40 words, which shows the library never asked for more than the buffer
    // takes.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], frame(3, 12, 40).u32(0x2000).bytes) << "40 words read";
}

TEST_F(ChannelAnswers, PaiTellsTheMonitorEveryStepInOrder) {
    monitorLines().clear();
    // Registering returns the callback that is now in place, here keepLine itself.
    EXPECT_EQ(KLTCP_RegisterSysMonMonitor(keepLine), keepLine);
    device().memory().poke(0x1000, 0x0101);
    std::uint16_t output[2] = {};
    // The input pointer is the bare address 0x10, so its monitor line is fixed text (0x00000010)
    // and the expected list can spell it out.
    KLTCP_PAI_COMMAND command{kvt::devsim::kPaiFill,
                              reinterpret_cast<std::uint16_t*>(std::uintptr_t{0x10}),
                              3,
                              0x1000,
                              output,
                              2,
                              0x2000,
                              7};
    EXPECT_EQ(KLTCP_ExecPAICommand(connection, &command), -5);
    // The output array's address changes from run to run, so its expected text is formatted the
    // same way the monitor prints it: 0x followed by at least eight zero-padded hex digits.
    char outputPointer[32];
    std::snprintf(outputPointer, sizeof outputPointer, "0x%08lx",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(output)));
    // The lines must come exactly in this order: the start, each field of the record, the send and
    // the receive with their status, the device's return, the block read, and the final return
    // value.
    const std::vector<std::string> expected = {
        "KLTCP_ExecPAICommand(): Start, RackID = " + std::to_string(static_cast<std::int32_t>(connection)),
        "KLTCP_ExecPAICommand(): lpParaPIACommand:",
        "KLTCP_ExecPAICommand():   wCommand = 0x02 (2)",
        "KLTCP_ExecPAICommand():   hpwInpData = 0x00000010",
        "KLTCP_ExecPAICommand():   dwInpDataLength = 3",
        "KLTCP_ExecPAICommand():   dwInpGRAMAddr = 0x00001000",
        std::string("KLTCP_ExecPAICommand():   hpwOutData = ") + outputPointer,
        "KLTCP_ExecPAICommand():   dwOutDataLength = 2",
        "KLTCP_ExecPAICommand():   dwOutGRAMAddr = 0x00002000",
        "KLTCP_ExecPAICommand():   dwQuitTimeout = 78[ms]",
        "KLTCP_ExecPAICommand(): NetSend(), iRet = 0",
        "KLTCP_ExecPAICommand(): NetReceiveExact(), iRet = 0",
        "KLTCP_ExecPAICommand(): PAIReturn:",
        "KLTCP_ExecPAICommand():   iRetVal = 0",
        "KLTCP_ExecPAICommand():   dwCount = 3",
        "KLTCP_ExecPAICommand(): KLTCP_ReadBlock(), iRet = 0",
        "KLTCP_ExecPAICommand(): Ende, PAIReturn.iRetVal = -5",
    };
    EXPECT_EQ(monitorLines(), expected);

    // Registering null returns null, and after that no monitor is called.
    EXPECT_EQ(KLTCP_RegisterSysMonMonitor(nullptr), nullptr);
    monitorLines().clear();
    EXPECT_EQ(KLTCP_ExecPAICommand(connection, &command), -5);
    EXPECT_TRUE(monitorLines().empty()) << "no monitor, no lines";
}

TEST_F(ChannelAnswers, DifBlocksAreJoined) {
    // The device answers in three blocks holding 1 2 3, then 4 5, then 6. The record must hold
    // them joined in that order, as one 6-byte block, with result 0.
    channels().set_dif_blocks(device(), {{-3266, {1, 2, 3}}, {-3266, {4, 5}}, {0, {6}}});
    // The record has no input. Its answer fields start at zero and null, so anything in them
    // afterwards came from the export.
    KLTCP_DIF_COMMAND record{0, nullptr, 0, 0, 0, nullptr};
    ASSERT_EQ(KLTCP_ExecDIFCommand(connection, 51, &record), KLTCP_OK);
    EXPECT_EQ(record.result, 0);
    EXPECT_EQ(difAnswer(record), (Data{1, 2, 3, 4, 5, 6}));
    releaseDifAnswer(record);
    settle();  // the connection is still in step
}

TEST_F(ChannelAnswers, LargeDifAnswersComeInManyBlocks) {
    // Command 51 is expected to answer with its input. With blocks of at most 1000 bytes, the
    // 100000-byte answer arrives as 100 blocks.
    channels().set_dif_block_bytes(device(), 1000);
    Data input(100000);
    // i * 7 cut to a byte repeats only every 256 bytes, so each block starts differently; for
    // example, byte 1000 is 7000 mod 256 = 88. A block joined out of place would therefore change
    // the result.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7);
    KLTCP_DIF_COMMAND record{static_cast<std::uint32_t>(input.size()), input.data(), 0, 0, 0, nullptr};
    ASSERT_EQ(KLTCP_ExecDIFCommand(connection, 51, &record), KLTCP_OK);
    EXPECT_EQ(difAnswer(record), input);
    releaseDifAnswer(record);
}

TEST_F(ChannelAnswers, UnifiedItemsComeBackAsGlobalBlocks) {
    const Data first = {1, 2, 3};
    const Data third = {9};
    const KLTCP_UNIFIED_ITEM items[3] = {{3, const_cast<std::uint8_t*>(first.data())},
                                         {0, nullptr},
                                         {1, const_cast<std::uint8_t*>(third.data())}};
    // kUnifiedReverse answers each item with its bytes reversed: 1 2 3 becomes 3 2 1, the empty
    // middle item stays empty, and 9 stays 9.
    KLTCP_UNIFIED_COMMAND record{kvt::devsim::kUnifiedReverse, 0, 0, 0, 3, items, 0, 0, nullptr};
    ASSERT_EQ(KLTCP_ExecUnifiedCommand(connection, &record), KLTCP_OK);
    EXPECT_EQ(record.result, 0);
    EXPECT_EQ(unifiedAnswer(record), (std::vector<Data>{{3, 2, 1}, {}, {9}}));
    // An empty answer item comes back with null data and no block, which is why
    // releaseUnifiedAnswer skips null items.
    EXPECT_EQ(record.answers[1].data, nullptr) << "an empty item has no block";
    releaseUnifiedAnswer(record);
}

TEST_F(ChannelAnswers, UnifiedCommandsWithThousandsOfItems) {
    // 3000 items whose lengths cycle from 0 to 4, each filled with its own index as a byte; for
    // example, item 7 is two bytes of 7, and items 0, 5, 10 and so on are empty. items points into
    // data, so data must not change while the record is in use.
    std::vector<Data> data(3000);
    std::vector<KLTCP_UNIFIED_ITEM> items(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = Data(i % 5, static_cast<std::uint8_t>(i));
        items[i] = {static_cast<std::uint32_t>(data[i].size()), data[i].data()};
    }
    // kUnifiedEcho answers each item as it was sent, so the answer must equal data item for item.
    KLTCP_UNIFIED_COMMAND record{kvt::devsim::kUnifiedEcho,
                                 0,
                                 0,
                                 0,
                                 static_cast<std::uint32_t>(items.size()),
                                 items.data(),
                                 0,
                                 0,
                                 nullptr};
    ASSERT_EQ(KLTCP_ExecUnifiedCommand(connection, &record), KLTCP_OK);
    EXPECT_EQ(unifiedAnswer(record), data);
    releaseUnifiedAnswer(record);
}

TEST_F(ChannelAnswers, SystemCommandsGetTheDevicesResult) {
    std::int32_t result = 0;
    // The device returns the number written in the command text as its result.
    ASSERT_EQ(KLTCP_ExecSystemCommand(connection, "result -1234", &result, 100), KLTCP_OK);
    EXPECT_EQ(result, -1234);
    // A text of exactly KLTCP_SYSTEM_COMMAND_MAX_LENGTH characters is accepted and reaches the
    // device whole; the ArgumentChecks test shows that one character more is refused.
    const std::string longest(KLTCP_SYSTEM_COMMAND_MAX_LENGTH, 'x');
    ASSERT_EQ(KLTCP_ExecSystemCommand(connection, longest.c_str(), &result, 0), KLTCP_OK);
    EXPECT_EQ(channels().system_commands(device()).back(), longest);
}

}  // namespace
}  // namespace kltcp::test
