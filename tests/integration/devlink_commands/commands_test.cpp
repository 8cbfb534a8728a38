// The memory, value, control and long-name commands through the exports of
// libkltcp20 against a simulated device: the request each command sends, as
// the device received it, and what the command makes of the answer.
#include <gtest/gtest.h>
#include <kltcp20.h>
#include <kltcp20_device_words.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kvt/devsim/device.h"
#include "kvt/devsim/memory_commands.h"
#include "simulated_device.h"
#include "wire_bytes.h"

namespace kltcp::test {
namespace {

using kltcp::testing::Bytes;
using kltcp::testing::frame;
using kvt::devsim::Device;

// What the exports hand back, for the checks.
struct Outputs {
    // Filled by KLTCP_ReadValue in the ReadValue case and by the barrier read's own variable
    // otherwise untouched.
    std::uint16_t value = 0;
    // 0x8000 words, the size of the largest block read in the table; the I2C case reuses the first
    // four for its received words.
    std::vector<std::uint16_t> words = std::vector<std::uint16_t>(0x8000);
    // The dword cases read at most two, so four leaves room.
    std::vector<std::uint32_t> dwords = std::vector<std::uint32_t>(4);
    // Together with second, the 33 words of one FIFO header as low/high byte pairs: the checks
    // place words 0 to 17 here (36 bytes) and words 18 to 32 in second (30 bytes).
    std::array<std::uint8_t, 36> first{};
    std::array<std::uint8_t, 30> second{};
    // In-out for KLTCP_GetHDCluster: the cluster to start at on the way in, the cluster after the
    // last one read on the way out.
    std::uint32_t cluster = 0;
    // In-out for KLTCP_GetHDCluster: the number of clusters asked for on the way in, the number of
    // bytes delivered on the way out.
    std::uint32_t count = 0;
    // Room for three clusters, the most any case asks KLTCP_GetHDCluster for.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(3 * KLTCP_HD_CLUSTER_MAX_BYTES);
    // Holds a 32-character name and its terminator; the 33-character name is refused before
    // anything is sent.
    char text[33] = {};
};

// One row of the parameterised test: prepare runs after the connect and before the request log is
// cleared, call runs the export once, and check inspects the device and the outputs afterwards.
struct ExportCase {
    std::string name;
    std::function<void(Device&)> prepare;
    std::function<int32_t(std::uint32_t connection, Outputs&)> call;
    Bytes request;  // as the device received it; nothing when empty
    // The status the export must return, compared before any frame is looked at.
    int32_t result;
    std::function<void(Device&, const Outputs&)> check;
};

// Words no part of the simulated device gives a meaning (the flash, the
// processor's program and the state words have theirs).
constexpr std::uint32_t Scratch = 0x00A00000;
// The words every WriteBlock case sends; the expected frames spell them out as 0x1111 then 0x2222.
const std::vector<std::uint16_t> TwoWords = {0x1111, 0x2222};
// The check expects all seven words of this write to reach the device as one frame, and the read
// that follows to return 0 followed by 0xA1, 0xB2 and 0xC3.
const std::uint16_t I2cWrite[] = {18, 0x10, 0x50, 3, 0xA1, 0xB2, 0xC3};
const std::uint16_t I2cRead[] = {6, 0x10, 0x50, 3};

// Stands in for prepare or check in rows whose device needs no setup and whose outputs need no
// inspection.
void noPreparation(Device&) {}
void noCheck(Device&, const Outputs&) {}

// A chain of two clusters, 5 then 6, with data that tells them apart.
void diskChain(Device& device) {
    auto& memory = device.memory();
    // Cluster 5's table entry points at 6 and 6 ends the chain, so a read from 5 delivers two
    // clusters and then reports 0xFFFF as the next cluster.
    memory.poke(kvt::devsim::kDiskClusterTable + 5, 6);
    memory.poke(kvt::devsim::kDiskClusterTable + 6, kvt::devsim::kDiskEndOfChain);
    // Every word of cluster 5 is 0x0505 and of cluster 6 is 0x0606, so any byte of the output
    // shows which cluster it came from.
    for (std::uint32_t i = 0; i < kvt::devsim::kDiskClusterWords; ++i) {
        memory.poke(kvt::devsim::kDiskClusterData + 5 * kvt::devsim::kDiskClusterWords + i, 0x0505);
        memory.poke(kvt::devsim::kDiskClusterData + 6 * kvt::devsim::kDiskClusterWords + i, 0x0606);
    }
}

// Each row's name becomes the test's name through the instantiation below, so names must be unique
// valid identifiers.
std::vector<ExportCase> exportCases() {
    return {
        {"ReadValue", [](Device& d) { d.memory().poke(Scratch + 1, 0x1234); },
         [](std::uint32_t c, Outputs& o) { return KLTCP_ReadValue(c, Scratch + 1, &o.value); },
         frame(1, 12, 0).u32(Scratch + 1), 0, [](Device&, const Outputs& o) { EXPECT_EQ(o.value, 0x1234); }},
        {"WriteValue", noPreparation,
         [](std::uint32_t c, Outputs&) { return KLTCP_WriteValue(c, Scratch + 0xA, KLTCP_MARKER_WORD); },
         frame(2, 14, 0).u32(Scratch + 0xA).u16(KLTCP_MARKER_WORD), 0,
         [](Device& d, const Outputs&) { EXPECT_EQ(d.memory().peek(Scratch + 0xA), KLTCP_MARKER_WORD); }},
        {"ReadBlockOfTheFlashImage",
         [](Device& d) {
             // i * 7 truncated to 16 bits differs between neighbouring words, so a dropped,
             // doubled or shifted word shows up at its index.
             for (std::uint32_t i = 0; i < 0x8000; ++i)
                 d.memory().poke(0x210000 + i, static_cast<std::uint16_t>(i * 7));
         },
         [](std::uint32_t c, Outputs& o) { return KLTCP_ReadBlock(c, 0x210000, o.words.data(), 0x8000); },
         frame(3, 12, 0x8000).u32(0x210000), 0,
         [](Device&, const Outputs& o) {
             // ASSERT ends the loop at the first mismatch instead of reporting up to 0x8000
             // failures.
             for (std::uint32_t i = 0; i < 0x8000; ++i)
                 ASSERT_EQ(o.words[i], static_cast<std::uint16_t>(i * 7)) << i;
         }},
        {"WriteBlockMode1", noPreparation,
         [](std::uint32_t c, Outputs&) { return KLTCP_WriteBlock(c, Scratch + 0x10, TwoWords.data(), 2, 1); },
         frame(4, 12, 2).u32(Scratch + 0x10).u16(0x1111).u16(0x2222), 0,
         [](Device& d, const Outputs&) { EXPECT_EQ(d.memory().peek(Scratch + 0x11), 0x2222); }},
        {"WriteBlockMode2IsAcknowledged", noPreparation,
         [](std::uint32_t c, Outputs&) {
             // Mode 2 goes out as command 23 rather than the command 4 of modes 1 and 3, and the
             // device still stores the words.
             return KLTCP_WriteBlock(c, Scratch + 0x100, TwoWords.data(), 2, 2);
         },
         frame(23, 12, 2).u32(Scratch + 0x100).u16(0x1111).u16(0x2222), 0,
         [](Device& d, const Outputs&) { EXPECT_EQ(d.memory().peek(Scratch + 0x100), 0x1111); }},
        {"WriteBlockMode3", noPreparation,
         [](std::uint32_t c, Outputs&) { return KLTCP_WriteBlock(c, Scratch + 0x20, TwoWords.data(), 2, 3); },
         frame(4, 12, 2).u32(Scratch + 0x20).u16(0x1111).u16(0x2222), 0, noCheck},
        {"WriteBlockMode4SendsNothing", noPreparation,
         [](std::uint32_t c, Outputs&) { return KLTCP_WriteBlock(c, Scratch + 0x30, TwoWords.data(), 2, 4); },
         Bytes{}, KLTCP_ERR_ANSWER,
         [](Device& d, const Outputs&) { EXPECT_EQ(d.memory().peek(Scratch + 0x30), 0); }},
        {"ReadDWordBlockOfOneIsCommand34",
         [](Device& d) {
             // A dword is the low word followed by the high word: 0x5678 at 0x3000 and 0x1234 at
             // 0x3001 read as 0x12345678.
             d.memory().poke(0x3000, 0x5678);
             d.memory().poke(0x3001, 0x1234);
         },
         [](std::uint32_t c, Outputs& o) { return KLTCP_ReadDWordBlock(c, 0x3000, o.dwords.data(), 1); },
         frame(34, 12, 1).u32(0x3000), 0,
         [](Device&, const Outputs& o) { EXPECT_EQ(o.dwords[0], 0x12345678u); }},
        {"ReadDWordBlockOfTwoIsCommand36", [](Device& d) { d.memory().poke(0x3003, 0xABCD); },
         [](std::uint32_t c, Outputs& o) { return KLTCP_ReadDWordBlock(c, 0x3000, o.dwords.data(), 2); },
         frame(36, 12, 2).u32(0x3000), 0,
         [](Device&, const Outputs& o) { EXPECT_EQ(o.dwords[1], 0xABCD0000u); }},
        {"WriteArbiterBlock", noPreparation,
         [](std::uint32_t c, Outputs&) {
             // Three bytes go out as three bytes, not padded to whole words.
             const std::uint8_t bytes[3] = {0x01, 0x02, 0x03};
             return KLTCP_WriteArbiterBlock(c, 0x7000, bytes, 3);
         },
         frame(16, 12, 3).u32(0x7000).u8(1).u8(2).u8(3), 0,
         [](Device& d, const Outputs&) {
             // The device packs the bytes two to a word, the first in the low byte: 0x01, 0x02
             // become 0x0201 and the odd 0x03 leaves a zero high byte.
             EXPECT_EQ(d.memory().peek(0x7000), 0x0201);
             EXPECT_EQ(d.memory().peek(0x7001), 0x0003);
         }},
        {"GetFifoHeader",
         [](Device& d) {
             // Header 2 of 33-word headers starts 66 words after the base 0x8000; each word holds
             // its own index so the checks can tell which word an output byte came from.
             for (std::uint32_t i = 0; i < 33; ++i)
                 d.memory().poke(0x8000 + 33 * 2 + i, static_cast<std::uint16_t>(i));
         },
         [](std::uint32_t c, Outputs& o) {
             return KLTCP_GetFifoHeader(c, 0x8000, o.first.data(), o.second.data(), 2);
         },
         frame(17, 14, 0).u32(0x8000).u16(2), 0,
         [](Device&, const Outputs& o) {
             EXPECT_EQ(o.first[2], 1);     // word 1, low byte
             EXPECT_EQ(o.second[0], 18);   // word 18, low byte
             EXPECT_EQ(o.second[28], 32);  // word 32, low byte
         }},
        {"GetHDClusterFollowsTheChain", diskChain,
         [](std::uint32_t c, Outputs& o) {
             // Asking for three clusters from 5 while the chain holds only two shows that the read
             // stops at the chain's end, returning 2 * kDiskClusterBytes and cluster 0xFFFF.
             o.cluster = 5;
             o.count = 3;
             return KLTCP_GetHDCluster(c, &o.cluster, &o.count, o.bytes.data());
         },
         frame(26, 14, 0).u16(16).u16(5).u16(3), 0,
         [](Device&, const Outputs& o) {
             EXPECT_EQ(o.cluster, 0xFFFFu);
             ASSERT_EQ(o.count, 2 * kvt::devsim::kDiskClusterBytes);
             EXPECT_EQ(o.bytes[0], 5);
             EXPECT_EQ(o.bytes[kvt::devsim::kDiskClusterBytes - 1], 5);
             EXPECT_EQ(o.bytes[kvt::devsim::kDiskClusterBytes], 6);
             EXPECT_EQ(o.bytes[o.count - 1], 6);
         }},
        {"GetHDClusterOfAFreeCluster", noPreparation,
         [](std::uint32_t c, Outputs& o) {
             // Nothing prepares cluster 9's table entry, so the device refuses it; its status
             // becomes the export's result and count is left as it was.
             o.cluster = 9;
             o.count = 1;
             return KLTCP_GetHDCluster(c, &o.cluster, &o.count, o.bytes.data());
         },
         frame(26, 14, 0).u16(16).u16(9).u16(1), kvt::devsim::kDiskNoCluster,
         [](Device&, const Outputs& o) { EXPECT_EQ(o.count, 1u); }},
        {"GetHDClusterAtTheEndSendsNothing", noPreparation,
         [](std::uint32_t c, Outputs& o) {
             // 0xFFFF is the value a finished chain reports, so the export answers without asking
             // the device: result 0 and a count of 0.
             o.cluster = 0xFFFF;
             o.count = 4;
             return KLTCP_GetHDCluster(c, &o.cluster, &o.count, o.bytes.data());
         },
         Bytes{}, 0, [](Device&, const Outputs& o) { EXPECT_EQ(o.count, 0u); }},
        {"I2cWriteThenRead", noPreparation,
         [](std::uint32_t c, Outputs& o) {
             // Starts non-zero so that the check below proves the device answered the write with a
             // status word of 0.
             std::uint16_t written = 0xFFFF;
             if (int32_t s = KLTCP_I2CWriteCommand(c, I2cWrite, 7); s != 0) return s;
             if (int32_t s = KLTCP_I2CReceiveBlock(c, &written, 1); s != 0) return s;
             // A result no row expects, so the case fails visibly when the write is not confirmed.
             if (written != 0) return -100;
             if (int32_t s = KLTCP_I2CWriteCommand(c, I2cRead, 4); s != 0) return s;
             // The second write is the request compared against the row; the first is checked
             // through recent().front().
             return KLTCP_I2CReceiveBlock(c, o.words.data(), 4);
         },
         frame(13, 16, 0).u16(6).u16(0x10).u16(0x50).u16(3), 0,
         [](Device& d, const Outputs& o) {
             EXPECT_EQ(std::vector<std::uint16_t>(o.words.begin(), o.words.begin() + 4),
                       (std::vector<std::uint16_t>{0, 0xA1, 0xB2, 0xC3}));
             // The oldest request since the log was cleared, which here is the I2C write.
             const auto first = d.requests().recent().front();
             EXPECT_EQ(
                 first,
                 (frame(13, 16, 6).u16(18).u16(0x10).u16(0x50).u16(3).u16(0xA1).u16(0xB2).u16(0xC3).bytes));
         }},
        {"SetReboot", noPreparation, [](std::uint32_t c, Outputs&) { return KLTCP_SetReboot(c); },
         frame(20, 8, 0), 0, noCheck},
        {"ResetDevice", noPreparation, [](std::uint32_t c, Outputs&) { return KLTCP_ResetDevice(c, 3, 100); },
         frame(60, 10, 0).u16(3), 0, noCheck},
        {"RackLogInOwnName", noPreparation,
         [](std::uint32_t c, Outputs&) { return KLTCP_RackLogIn(c, "DEV1"); },
         frame(28, 12, 0).text("DEV1", 4), 0, noCheck},
        {"RackLogInOtherName", noPreparation,
         [](std::uint32_t c, Outputs&) { return KLTCP_RackLogIn(c, "Rack7"); },
         frame(28, 13, 0).text("Rack7", 5), -kvt::devsim::kRackUnknown, noCheck},
        {"RackLogInNameOf17", noPreparation,
         [](std::uint32_t c, Outputs&) { return KLTCP_RackLogIn(c, "0123456789ABCDEFG"); }, Bytes{},
         KLTCP_ERR_RANGE, noCheck},
        {"GetuNodyraName", noPreparation,
         [](std::uint32_t c, Outputs& o) { return KLTCP_GetuNodyraName(c, o.text); }, frame(4352, 8, 0), 0,
         [](Device&, const Outputs& o) { EXPECT_STREQ(o.text, "First device"); }},
        {"ChangeNodyraName", noPreparation,
         [](std::uint32_t c, Outputs&) { return KLTCP_ChangeNodyraName(c, "Hall 3, left"); },
         frame(8, 21, 0).text("Hall 3, left", 13), 0,
         [](Device& d, const Outputs&) { EXPECT_EQ(d.long_name(), "Hall 3, left"); }},
        {"ChangeNodyraNameOf33", noPreparation,
         [](std::uint32_t c, Outputs&) { return KLTCP_ChangeNodyraName(c, std::string(33, 'n').c_str()); },
         Bytes{}, KLTCP_ERR_RANGE,
         [](Device& d, const Outputs&) { EXPECT_EQ(d.long_name(), "First device"); }},
    };
}

class ExportCommandTest : public SimulatorTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportCommandTest, DeviceReceivesTheRequestAndTheAnswerIsHandled) {
    // start and connect come first because prepare and the call both need the running device and
    // an open connection.
    start();
    const ExportCase& c = GetParam();
    const std::uint32_t connection = connect();
    c.prepare(device());
    // Cleared after prepare so that the log holds only the call's frames and the barrier read.
    device().requests().clear();
    auto outputs = std::make_unique<Outputs>();
    EXPECT_EQ(c.call(connection, *outputs), c.result);
    // A value read behind the command: once it is answered, the device has
    // taken the command before it, also one without an answer.
    std::uint16_t ignored = 0;
    ASSERT_EQ(KLTCP_ReadValue(connection, 0, &ignored), 0);
    const auto requests = requestsOf(device());
    ASSERT_FALSE(requests.empty());
    // The barrier as the device receives it: command 1 reading the value at address 0.
    const std::vector<std::uint8_t> barrier = frame(1, 12, 0).u32(0).bytes;
    EXPECT_EQ(requests.back(), barrier);
    // Rows with no request expect the barrier alone, which proves the export sent nothing of its
    // own.
    if (c.request.bytes.empty()) {
        EXPECT_EQ(requests.size(), 1u) << "something was sent";
    } else {
        ASSERT_GE(requests.size(), 2u);
        // Only the frame right before the barrier is compared; a row that sends several frames
        // checks the earlier ones itself.
        EXPECT_EQ(requests[requests.size() - 2], c.request.bytes);
    }
    c.check(device(), *outputs);
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportCommandTest, ::testing::ValuesIn(exportCases()),
                         [](const auto& testCase) { return testCase.param.name; });

// Every export must return KLTCP_ERR_NULLARG for a missing pointer without putting anything on the
// connection.
TEST_F(SimulatorTest, MissingPointersAreRefusedBeforeAnythingIsSent) {
    start();
    const std::uint32_t connection = connect();
    device().requests().clear();
    std::uint32_t number = 1;
    EXPECT_EQ(KLTCP_ReadValue(connection, 0, nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_ReadBlock(connection, 0, nullptr, 1), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_WriteBlock(connection, 0, nullptr, 1, 1), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_ReadDWordBlock(connection, 0, nullptr, 1), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_WriteArbiterBlock(connection, 0, nullptr, 1), KLTCP_ERR_NULLARG);
    // Only the first header pointer is missing; number stands in for the second.
    EXPECT_EQ(KLTCP_GetFifoHeader(connection, 0, nullptr, &number, 0), KLTCP_ERR_NULLARG);
    // number serves as both cluster and count, so only the missing data pointer can cause the
    // refusal.
    EXPECT_EQ(KLTCP_GetHDCluster(connection, &number, &number, nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_I2CWriteCommand(connection, nullptr, 1), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_I2CReceiveBlock(connection, nullptr, 1), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_RackLogIn(connection, nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_GetuNodyraName(connection, nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_ChangeNodyraName(connection, nullptr), KLTCP_ERR_NULLARG);
    std::uint16_t value = 0;
    // After all the refusals this read must still succeed.
    ASSERT_EQ(KLTCP_ReadValue(connection, 0, &value), 0) << "the connection is still usable";
    // The read above is the only request the device received, so none of the refused calls sent
    // anything.
    EXPECT_EQ(requestsOf(device()).size(), 1u);
}

}  // namespace
}  // namespace kltcp::test
