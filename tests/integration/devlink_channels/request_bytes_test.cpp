// Every command channel export once against the simulated device: the
// request bytes as the device received them, and what the export made of the
// device's answer.
#include <kvt/platform.h>

#include <functional>
#include <string>

#include "channel_device.h"
#include "wire_bytes.h"

namespace kltcp::test {
namespace {

using kltcp::testing::Bytes;
using kltcp::testing::frame;

// One export call, the status it must return, and the requests the device must have received for
// it. The requests are built with the Bytes builder.
struct RequestCase {
    const char* name;
    // Runs the export; checks what it returned beyond the status.
    std::function<std::int32_t(std::uint32_t connection, kvt::devsim::Device& device)> call;
    std::int32_t status;
    std::vector<Bytes> requests;  // as received, in order
};

// Keeps the low 32 bits of an address, since the PAI request carries pointers in 32-bit fields; on
// a 64-bit build the high half is dropped.
std::uint32_t low32(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Static, so that the expected bytes can name their addresses.
std::uint16_t paiInput[2] = {};
// Being static, these arrays have a fixed address that is already known when requestCases builds
// the expected bytes, and the address stays the same when the call runs.
std::uint16_t paiOutput[4] = {};
const std::uint8_t difInput[3] = {0x10, 0x20, 0x30};
const std::uint8_t itemBytes[4] = {1, 2, 3, 4};

std::vector<RequestCase> requestCases() {
    return {
        {"PaiCopy",
         [](std::uint32_t c, kvt::devsim::Device& device) {
             device.memory().poke(0x1000, 0xAB01);
             device.memory().poke(0x1001, 0xAB02);
             // There is room for 4 output words, but the export reports 2 words, and the read
             // request that follows asks for 2 words at 0x2000.
             KLTCP_PAI_COMMAND command{kvt::devsim::kPaiCopy, paiInput, 2, 0x1000, paiOutput, 4, 0x2000, 10};
             const std::int32_t status = KLTCP_ExecPAICommand(c, &command);
             EXPECT_EQ(std::uint32_t{command.dwOutDataLength}, 2u);
             EXPECT_EQ(paiOutput[1], 0xAB02);
             return status;
         },
         0,
         {frame(39, 38, 0)
              .u16(1)
              .u32(low32(paiInput))
              .u32(2)
              .u32(0x1000)
              .u32(low32(paiOutput))
              .u32(4)
              .u32(0x2000)
              .u32(10),
          frame(3, 12, 2).u32(0x2000)}},
        {"DifWithAResult",
         [](std::uint32_t c, kvt::devsim::Device&) {
             KLTCP_DIF_COMMAND record{3, difInput, 0, 0, 0, nullptr};
             // Command 50 answers with a result only: the device counts the 3 input bytes, and no
             // block is allocated.
             const std::int32_t status = KLTCP_ExecDIFCommand(c, 50, &record);
             EXPECT_EQ(record.result, 3) << "the device counts the bytes";
             EXPECT_EQ(record.answerData, nullptr);
             return status;
         },
         0,
         {frame(50, 8, 3).u8(0x10).u8(0x20).u8(0x30)}},
        {"DifWithBlocks",
         [](std::uint32_t c, kvt::devsim::Device&) {
             KLTCP_DIF_COMMAND record{3, difInput, 0, 0, 0, nullptr};
             // Command 52 answers with the input reversed, in a heap block that this case frees
             // with HeapFree.
             const std::int32_t status = KLTCP_ExecDIFCommand(c, 52, &record);
             EXPECT_EQ(record.result, 0);
             EXPECT_EQ(Data(static_cast<std::uint8_t*>(record.answerData),
                            static_cast<std::uint8_t*>(record.answerData) + record.answerLength),
                       (Data{0x30, 0x20, 0x10}));
             HeapFree(GetProcessHeap(), 0, record.answerData);
             return status;
         },
         0,
         {frame(52, 8, 3).u8(0x10).u8(0x20).u8(0x30)}},
        {"UnifiedWithoutItemsIsTheHeaderOnly",
         [](std::uint32_t c, kvt::devsim::Device&) {
             // With no items, the request is the 20-byte header alone: two 16-bit fields and four
             // 32-bit fields. The second field holds that size, 20.
             KLTCP_UNIFIED_COMMAND record{
                 kvt::devsim::kUnifiedCount, 0x22, 0x33, 0, 0, nullptr, 0, 0, nullptr};
             const std::int32_t status = KLTCP_ExecUnifiedCommand(c, &record);
             EXPECT_EQ(record.result, 0) << "no items counted";
             EXPECT_EQ(record.answers, nullptr);
             return status;
         },
         0,
         {Bytes{}.u16(67).u16(20).u32(3).u32(0x22).u32(0x33).u32(0)}},
        {"UnifiedWithItems",
         [](std::uint32_t c, kvt::devsim::Device&) {
             const KLTCP_UNIFIED_ITEM items[3] = {{4, const_cast<std::uint8_t*>(itemBytes)},
                                                  {0, nullptr},
                                                  {1, const_cast<std::uint8_t*>(itemBytes)}};
             // The length field grows to 32, which is 20 plus three 4-byte item lengths; the 5
             // item bytes follow it and are not counted. The empty middle item adds a length of 0
             // and no bytes.
             KLTCP_UNIFIED_COMMAND record{kvt::devsim::kUnifiedCount, 5, 6, 0, 3, items, 0, 0, nullptr};
             const std::int32_t status = KLTCP_ExecUnifiedCommand(c, &record);
             EXPECT_EQ(record.result, 3);
             return status;
         },
         0,
         {Bytes{}.u16(67).u16(32).u32(3).u32(5).u32(6).u32(3).u32(4).u32(0).u32(1).u8(1).u8(2).u8(3).u8(4).u8(
             1)}},
        {"SystemCommandOfThreeCharactersIsSevenBytes",
         [](std::uint32_t c, kvt::devsim::Device&) {
             std::int32_t result = 0;
             // The device does not know "abc", so the result is kSystemUnknownCommand. The request
             // is 2 + 2 + 3 = 7 bytes, and its second field holds that 7.
             const std::int32_t status = KLTCP_ExecSystemCommand(c, "abc", &result, 0);
             EXPECT_EQ(result, kvt::devsim::kSystemUnknownCommand);
             return status;
         },
         0,
         {Bytes{}.u16(66).u16(7).text("abc", 3)}},
        {"TriggerConfig",
         [](std::uint32_t c, kvt::devsim::Device&) {
             const std::uint16_t words[2] = {0xA1A2, 0x0003};
             return KLTCP_SetTriggerConfig(c, words, 2);
         },
         0,
         {frame(15, 12, 2).u16(0xA1A2).u16(3)}},
        {"BroadcastConfigIs44Bytes",
         [](std::uint32_t c, kvt::devsim::Device&) {
             const std::uint32_t values[10] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 0xFFFFFFFF};
             // The broadcast request is two 16-bit fields plus ten 32-bit values: 2 + 2 + 40 = 44
             // bytes.
             return KLTCP_SetDataObjectBroadcastCfg(c, values);
         },
         0,
         {Bytes{}.u16(68).u16(44).u32(10).u32(20).u32(30).u32(40).u32(50).u32(60).u32(70).u32(80).u32(90).u32(
             0xFFFFFFFF)}},
    };
}

using RequestBytes = ChannelDeviceTest;

// The cases share one connection and device. After each case, settle and takeRequests collect
// exactly that case's requests plus the ping, and the ping is dropped before the comparison.
TEST_F(RequestBytes, OfEveryCommand) {
    for (const RequestCase& c : requestCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(connection, device()), c.status);
        settle();
        std::vector<Data> received = takeRequests();
        ASSERT_FALSE(received.empty());
        received.pop_back();  // settle's own request
        std::vector<Data> expected;
        for (const Bytes& request : c.requests) expected.push_back(request.bytes);
        EXPECT_EQ(received, expected);
    }
}

// The device keeps the trigger words and the broadcast values, and the only system command it has
// seen is settle's ping.
TEST_F(RequestBytes, ConfigurationsReachTheDevice) {
    const std::uint16_t words[3] = {1, 2, 3};
    const std::uint32_t values[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    ASSERT_EQ(KLTCP_SetTriggerConfig(connection, words, 3), KLTCP_OK);
    ASSERT_EQ(KLTCP_SetDataObjectBroadcastCfg(connection, values), KLTCP_OK);
    settle();
    EXPECT_EQ(channels().trigger_config(device()), (std::vector<std::uint16_t>{1, 2, 3}));
    const auto kept = channels().broadcast_config(device());
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)[0], 9u);
    EXPECT_EQ((*kept)[9], 0u);
    EXPECT_EQ(channels().system_commands(device()), std::vector<std::string>{"ping"});
}

}  // namespace
}  // namespace kltcp::test
