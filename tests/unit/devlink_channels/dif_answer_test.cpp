// The block answer of a DIF command over a scripted link: blocks are joined on
// the process heap; an answer that breaks off or announces more than the
// library takes leaves nothing allocated, the record reset and, where the rest
// of the answer stays unread, the link abandoned.
#include <gtest/gtest.h>
#include <kvt/platform.h>

#include <string>
#include <vector>

#include "broken_answer.h"
#include "channels/dif_answer.h"
#include "scripted_channel.h"

namespace kltcp::testing {
namespace {

// One answer block as the device sends it: a result word, a length word, then that many data
// bytes.
Bytes block(std::int32_t result, const std::vector<std::uint8_t>& data) {
    Bytes bytes =
        Bytes{}.u32(static_cast<std::uint32_t>(result)).u32(static_cast<std::uint32_t>(data.size()));
    bytes.bytes.insert(bytes.bytes.end(), data.begin(), data.end());
    return bytes;
}

// A record with stale outputs, as a caller may hand it in.
KLTCP_DIF_COMMAND staleRecord() {
    // The stale outputs (1, 1, a live pointer) let each test see that receiveDifAnswer overwrites
    // every output field.
    static std::uint8_t stale = 0;
    return {0, nullptr, 0, 1, 1, &stale};
}

std::vector<std::uint8_t> answerOf(const KLTCP_DIF_COMMAND& record) {
    const auto* data = static_cast<const std::uint8_t*>(record.answerData);
    return {data, data + record.answerLength};
}

// The joined answer is allocated on the process heap, so it is freed with HeapFree, which returns
// non-zero on success.
void freeAnswer(KLTCP_DIF_COMMAND& record) {
    if (record.answerData != nullptr) {
        EXPECT_NE(HeapFree(GetProcessHeap(), 0, record.answerData), 0);
    }
    record.answerData = nullptr;
}

TEST(DifAnswer, JoinsTheBlocksUntilOneDoesNotAnnounceMore) {
    // The result -3266 announces another block, and a block with any other result ends the answer.
    // Three blocks are read with two receives each, giving 6 waits. The fourth block (4 + 4 + 1 =
    // 9 bytes) stays unread.
    ScriptedChannel link(block(-3266, {1, 2, 3}) + block(-3266, {4}) + block(0, {5, 6}) + block(0, {9}));
    KLTCP_DIF_COMMAND record = staleRecord();
    ASSERT_EQ(receiveDifAnswer(link, record), KLTCP_OK);
    EXPECT_EQ(record.result, 0);
    EXPECT_EQ(answerOf(record), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(link.left(), 9u) << "the block behind the last one is not read";
    EXPECT_EQ(link.timeouts, (std::vector<std::uint32_t>(6, 45000)));
    freeAnswer(record);
}

TEST(DifAnswer, KeepsTheDevicesResultOfTheLastBlock) {
    // The result taken is the one of the block that ends the answer (-3281), not that of an
    // earlier block.
    ScriptedChannel link(block(-3266, {}) + block(-3266, {7}) + block(-3281, {}));
    KLTCP_DIF_COMMAND record = staleRecord();
    ASSERT_EQ(receiveDifAnswer(link, record), KLTCP_OK);
    EXPECT_EQ(record.result, -3281);
    EXPECT_EQ(answerOf(record), std::vector<std::uint8_t>{7});
    freeAnswer(record);
}

TEST(DifAnswer, EmptyBlocksGiveNoData) {
    ScriptedChannel link(block(-3266, {}) + block(0, {}));
    KLTCP_DIF_COMMAND record = staleRecord();
    ASSERT_EQ(receiveDifAnswer(link, record), KLTCP_OK);
    // With no data bytes at all, nothing is allocated and the pointer is null, so there is nothing
    // to free.
    EXPECT_EQ(record.answerLength, 0u);
    EXPECT_EQ(record.answerData, nullptr);
}

Bytes emptyMoreBlocks(int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) bytes = bytes + block(-3266, {});
    return bytes;
}

TEST(DifAnswer, AFewEmptyBlocksInARowAreTaken) {
    // A run of 16 empty "more" blocks is accepted. KeepsAnnouncingMoreWithoutData shows that 17 in
    // a row end with KLTCP_ERR_ANSWER.
    ScriptedChannel link(block(-3266, {1}) + emptyMoreBlocks(16) + block(0, {2}));
    KLTCP_DIF_COMMAND record = staleRecord();
    ASSERT_EQ(receiveDifAnswer(link, record), KLTCP_OK);
    EXPECT_EQ(answerOf(record), (std::vector<std::uint8_t>{1, 2}));
    freeAnswer(record);
}

std::vector<BrokenAnswer> brokenAnswers() {
    // With maxBytes = 8, an announced 9 bytes is refused, and so is 5 + 4 = 9 spread over two
    // blocks. WouldWrapTheTotal checks that 1 + 0xFFFFFFFF is refused rather than wrapping to 0.
    // An answer that ends early, even after a whole block, gives KLTCP_ERR_TIMEOUT.
    const AnswerLimits small{.maxBytes = 8, .maxItems = 4};
    return {
        {"EndsInTheFirstHeader", Bytes{}.u32(0).u16(1), {}, KLTCP_ERR_TIMEOUT},
        {"EndsInABlock", block(-3266, {1, 2, 3}) + Bytes{}.u32(0).u32(5).u8(1), {}, KLTCP_ERR_TIMEOUT},
        {"EndsBeforeTheNextBlock", block(-3266, {1, 2, 3}), {}, KLTCP_ERR_TIMEOUT},
        {"AnnouncesAHugeBlock", Bytes{}.u32(0).u32(0xFFFFFFFFu), {}, KLTCP_ERR_NOMEM},
        {"AnnouncesMoreThanTheLimit", Bytes{}.u32(0).u32(9), small, KLTCP_ERR_NOMEM},
        {"GrowsBeyondTheLimit", block(-3266, {1, 2, 3, 4, 5}) + Bytes{}.u32(0).u32(4), small,
         KLTCP_ERR_NOMEM},
        {"WouldWrapTheTotal", block(-3266, {1}) + Bytes{}.u32(0).u32(0xFFFFFFFFu), {}, KLTCP_ERR_NOMEM},
        // A device that keeps announcing more without sending any would hold
        // the caller for ever; the script ends where such a device goes on.
        {"KeepsAnnouncingMoreWithoutData", emptyMoreBlocks(17) + block(0, {}), {}, KLTCP_ERR_ANSWER},
    };
}

class BrokenDifAnswer : public ::testing::TestWithParam<BrokenAnswer> {};

TEST_P(BrokenDifAnswer, LeavesNothingAllocatedAndTheLinkClosed) {
    const BrokenAnswer& c = GetParam();
    ScriptedChannel link(c.answer);
    KLTCP_DIF_COMMAND record = staleRecord();
    // Every broken answer leaves result -5, length 0 and a null pointer, whatever the record held
    // before.
    EXPECT_EQ(receiveDifAnswer(link, record, c.limits), c.status);
    EXPECT_EQ(record.result, -5);
    EXPECT_EQ(record.answerLength, 0u);
    EXPECT_EQ(record.answerData, nullptr);
    EXPECT_TRUE(link.abandoned) << "no later command may read the rest as its answer";
}

INSTANTIATE_TEST_SUITE_P(Answers, BrokenDifAnswer, ::testing::ValuesIn(brokenAnswers()), nameOf);

TEST(DifAnswer, TakesAnAnswerOfExactlyTheLimit) {
    // 5 + 3 = 8 bytes equals maxBytes, so the limit is inclusive.
    ScriptedChannel link(block(-3266, {1, 2, 3, 4, 5}) + block(0, {6, 7, 8}));
    KLTCP_DIF_COMMAND record = staleRecord();
    ASSERT_EQ(receiveDifAnswer(link, record, {.maxBytes = 8, .maxItems = 1}), KLTCP_OK);
    EXPECT_EQ(record.answerLength, 8u);
    freeAnswer(record);
}

}  // namespace
}  // namespace kltcp::testing
