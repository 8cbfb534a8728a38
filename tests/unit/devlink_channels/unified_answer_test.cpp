// The answer of a unified command over a scripted link: the items arrive as
// locked global blocks (none for an empty item); an answer that breaks off or
// announces more than the library takes leaves no block behind, the record
// reset and, where the rest stays unread, the link abandoned.
#include <gtest/gtest.h>
#include <kvt/platform.h>

#include <string>
#include <vector>

#include "broken_answer.h"
#include "channels/unified_answer.h"
#include "scripted_channel.h"

namespace kltcp::testing {
namespace {

using Data = std::vector<std::uint8_t>;

// Same layout as the device side uses: the result, the count, each length, then the data.
Bytes answer(std::int32_t result, const std::vector<Data>& items) {
    Bytes bytes =
        Bytes{}.u32(static_cast<std::uint32_t>(result)).u32(static_cast<std::uint32_t>(items.size()));
    for (const Data& item : items) bytes.u32(static_cast<std::uint32_t>(item.size()));
    for (const Data& item : items) bytes.bytes.insert(bytes.bytes.end(), item.begin(), item.end());
    return bytes;
}

// Returns a record filled with non-zero values and a pointer to a static item. Any field the
// receive fails to reset or overwrite is therefore visible in the checks.
KLTCP_UNIFIED_COMMAND staleRecord() {
    static KLTCP_UNIFIED_ITEM stale{};
    return {1, 2, 3, 250, 0, nullptr, 1, 1, &stale};
}

// Releases a block the way the caller is told to.
void releaseBlock(void* data) {
    // Maps the data pointer back to its global handle. A null handle means the pointer did not
    // come from a global block.
    HGLOBAL block = GlobalHandle(data);
    ASSERT_NE(block, nullptr) << "a global block";
    // GlobalUnlock returns 0 once the lock count reaches zero, so 0 here shows the block was
    // locked exactly once.
    EXPECT_EQ(GlobalUnlock(block), 0) << "locked once";
    // GlobalFree returns null on success.
    EXPECT_EQ(GlobalFree(block), nullptr);
}

// Frees each item block first, skipping empty items that have none, and then the array, since the
// item pointers are read from the array.
void releaseAnswer(KLTCP_UNIFIED_COMMAND& record) {
    for (std::uint32_t i = 0; i < record.answerCount; ++i) {
        if (record.answers[i].data != nullptr) {
            releaseBlock(record.answers[i].data);
        }
    }
    if (record.answers != nullptr) releaseBlock(record.answers);
}

// The array block is sized to exactly three items. The empty middle item gets a length of 0 and no
// block. The first receive waits 250 ms longer than the four after it, and the script is read to
// its end.
TEST(UnifiedAnswer, HandsOutOneLockedZeroedBlockPerItem) {
    ScriptedChannel link(answer(-17, {{1, 2, 3}, {}, {4}}));
    KLTCP_UNIFIED_COMMAND record = staleRecord();
    ASSERT_EQ(receiveUnifiedAnswer(link, record), KLTCP_OK);
    EXPECT_EQ(record.result, -17);
    ASSERT_EQ(record.answerCount, 3u);
    EXPECT_EQ(GlobalSize(GlobalHandle(record.answers)), 3 * sizeof(KLTCP_UNIFIED_ITEM));
    EXPECT_EQ(record.answers[0].length, 3u);
    EXPECT_EQ(Data(static_cast<std::uint8_t*>(record.answers[0].data),
                   static_cast<std::uint8_t*>(record.answers[0].data) + 3),
              (Data{1, 2, 3}));
    EXPECT_EQ(record.answers[1].length, 0u);
    EXPECT_EQ(record.answers[1].data, nullptr) << "an empty item has no block";
    EXPECT_EQ(*static_cast<std::uint8_t*>(record.answers[2].data), 4);
    EXPECT_EQ(link.timeouts, (std::vector<std::uint32_t>{45250, 45000, 45000, 45000, 45000}));
    EXPECT_EQ(link.left(), 0u);
    releaseAnswer(record);
}

// A count of 0 stops the read after the count: no array is allocated and the trailing 4 bytes stay
// unread.
TEST(UnifiedAnswer, WithoutItemsReadsNoMore) {
    ScriptedChannel link(answer(4, {}) + Bytes{}.u32(99));
    KLTCP_UNIFIED_COMMAND record = staleRecord();
    ASSERT_EQ(receiveUnifiedAnswer(link, record), KLTCP_OK);
    EXPECT_EQ(record.result, 4);
    EXPECT_EQ(record.answerCount, 0u);
    EXPECT_EQ(record.answers, nullptr);
    EXPECT_EQ(link.left(), 4u);
}

// Truncated answers end in a time-out. Counts or lengths beyond the limits end in NOMEM. With the
// small limits, 5 + 4 = 9 bytes exceed 8, and four items exceed 3. Two lengths of 0x80000000 add
// up to 0x100000000, which would wrap to 0 in 32 bits.
std::vector<BrokenAnswer> brokenAnswers() {
    const AnswerLimits small{.maxBytes = 8, .maxItems = 3};
    return {
        {"EndsInTheResult", Bytes{}.u16(0), {}, KLTCP_ERR_TIMEOUT},
        {"EndsBeforeTheCount", Bytes{}.u32(0), {}, KLTCP_ERR_TIMEOUT},
        {"EndsInTheLengths", Bytes{}.u32(0).u32(2).u32(1), {}, KLTCP_ERR_TIMEOUT},
        {"EndsInTheFirstItem", Bytes{}.u32(0).u32(2).u32(3).u32(1).u8(1), {}, KLTCP_ERR_TIMEOUT},
        {"EndsInTheLastItem", Bytes{}.u32(0).u32(3).u32(1).u32(0).u32(2).u8(1).u8(2), {}, KLTCP_ERR_TIMEOUT},
        {"AnnouncesCountlessItems", Bytes{}.u32(0).u32(0xFFFFFFFFu), {}, KLTCP_ERR_NOMEM},
        {"AnnouncesMoreItemsThanTheLimit", answer(0, {{}, {}, {}, {}}), small, KLTCP_ERR_NOMEM},
        {"AnnouncesAHugeItem", Bytes{}.u32(0).u32(1).u32(0xFFFFFFFFu), {}, KLTCP_ERR_NOMEM},
        {"ItemsAddUpBeyondTheLimit", answer(0, {{1, 2, 3, 4, 5}, {6, 7, 8, 9}}), small, KLTCP_ERR_NOMEM},
        {"LengthsWouldWrapTheTotal",
         Bytes{}.u32(0).u32(2).u32(0x80000000u).u32(0x80000000u),
         {},
         KLTCP_ERR_NOMEM},
    };
}

class BrokenUnifiedAnswer : public ::testing::TestWithParam<BrokenAnswer> {};

// Every broken answer must leave the result at -5, no items, no array, and the link abandoned,
// whatever status it returns.
TEST_P(BrokenUnifiedAnswer, LeavesNoBlockAndTheLinkClosed) {
    const BrokenAnswer& c = GetParam();
    ScriptedChannel link(c.answer);
    KLTCP_UNIFIED_COMMAND record = staleRecord();
    EXPECT_EQ(receiveUnifiedAnswer(link, record, c.limits), c.status);
    EXPECT_EQ(record.result, -5);
    EXPECT_EQ(record.answerCount, 0u);
    EXPECT_EQ(record.answers, nullptr);
    EXPECT_TRUE(link.abandoned) << "no later command may read the rest as its answer";
}

// nameOf turns each case's first field into the test name.
INSTANTIATE_TEST_SUITE_P(Answers, BrokenUnifiedAnswer, ::testing::ValuesIn(brokenAnswers()), nameOf);

// Exactly 8 bytes in three items are accepted, so both limits are inclusive.
TEST(UnifiedAnswer, TakesAnAnswerOfExactlyTheLimits) {
    ScriptedChannel link(answer(0, {{1, 2, 3, 4, 5}, {}, {6, 7, 8}}));
    KLTCP_UNIFIED_COMMAND record = staleRecord();
    ASSERT_EQ(receiveUnifiedAnswer(link, record, {.maxBytes = 8, .maxItems = 3}), KLTCP_OK);
    EXPECT_EQ(record.answerCount, 3u);
    releaseAnswer(record);
}

}  // namespace
}  // namespace kltcp::testing
