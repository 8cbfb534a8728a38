// The KLB record walk shared by the fix tool and the network access library.
#include "kvt/common/klb_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kvt/test/klb_builder.h"

namespace {

using kvt::KlbRecord;
using kvt::test::klbBody;

// One visited record as the walk reports it: the full 32-bit address and a copy of its data words,
// with defaulted == so a whole walk can be checked in one expectation.
struct Seen {
    std::uint32_t address;
    std::vector<std::uint16_t> data;
    bool operator==(const Seen&) const = default;
};

// Runs walkKlbRecords over body and appends every visited record to seen, returning 0 from the
// visitor so the walk is never stopped early; the walk's own result is passed back. The address is
// rebuilt as low | high << 16, e.g. high 0x0001 and low 0x2345 give 0x00012345.
std::int32_t walk(const std::vector<std::uint16_t>& body, std::vector<Seen>& seen) {
    return kvt::walkKlbRecords(body, [&seen](const KlbRecord& record) {
        seen.push_back({record.addressLow | (std::uint32_t{record.addressHigh} << 16),
                        std::vector<std::uint16_t>(record.data.begin(), record.data.end())});
        return 0;
    });
}

// The expected counts follow the rule below: 0x0011 is 17 bytes and gives 8 words, 0xF010 ignores
// the top nibble and is 16 bytes or 8 words, and 0x0FFF is 4095 bytes or 2047 words.
TEST(KlbRecordWalk, CountsWordsFromTheControlWord) {
    struct Case {
        std::uint16_t control;
        std::size_t words;
    };
    // Low 12 bits are bytes (halved, remainder dropped); the top 4 are not examined.
    const Case cases[] = {{0x0011, 8}, {0x0010, 8}, {0x0001, 0}, {0x0000, 0}, {0xF010, 8}, {0x0FFF, 2047}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(kvt::klbRecordDataWords(c.control), c.words);
        // The data holds exactly the announced number of words, and the third field hands klbBody
        // the control word under test.
        std::vector<std::uint16_t> data(c.words, 0xAB);
        // A second record follows, so that even an empty first one is visited.
        std::vector<std::uint16_t> body = klbBody({{0x1E8, data, c.control}, {0x2, {1}}});
        std::vector<Seen> seen;
        // The walk must succeed, reach both records and give the first one exactly the announced
        // words, so the count also decides where the next record starts.
        ASSERT_EQ(walk(body, seen), 0);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].data, data);
    }
}

// Besides order, this checks that an empty record is still visited and that a high address half of
// 0xFFFF survives the rebuild.
TEST(KlbRecordWalk, VisitsEveryRecordInOrderWithItsFullAddress) {
    const std::vector<std::uint16_t> body =
        klbBody({{0x00012345, {1, 2, 3}}, {0x1E8, {}}, {0xFFFF0000, {9}}});
    std::vector<Seen> seen;
    ASSERT_EQ(walk(body, seen), 0);
    EXPECT_EQ(seen, (std::vector<Seen>{{0x00012345, {1, 2, 3}}, {0x1E8, {}}, {0xFFFF0000, {9}}}));
}

TEST(KlbRecordWalk, EndsWhereTheBodyCannotHoldAnotherRecordHeader) {
    // Up to three words after the last record (a terminating header, or
    // less) end the walk without a record.
    for (std::size_t tail = 0; tail <= 3; ++tail) {
        SCOPED_TRACE(tail);
        // Zero words from 0 to 3 are appended after the only record; none of these tails may yield
        // a second visit or an error.
        std::vector<std::uint16_t> body = klbBody({{0x10, {7, 8}}});
        body.insert(body.end(), tail, 0);
        std::vector<Seen> seen;
        EXPECT_EQ(walk(body, seen), 0);
        EXPECT_EQ(seen.size(), 1u);
    }
    std::vector<Seen> seen;
    // The same seen vector is used for both calls, so its being empty afterwards shows that
    // neither call visited anything.
    EXPECT_EQ(walk({}, seen), 0);
    EXPECT_EQ(walk({1, 2, 3}, seen), 0);
    EXPECT_TRUE(seen.empty());
}

TEST(KlbRecordWalk, ARecordCutShortEndsItBeforeItIsVisited) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> body;
        std::size_t visited;
    };
    // Two records, the second with four data words; both cut cases are taken from this body so the
    // first record stays whole.
    const std::vector<std::uint16_t> whole = klbBody({{0x10, {1, 2}}, {0x20, {3, 4, 5, 6}}});
    const Case cases[] = {
        {"data cut by one word", std::vector<std::uint16_t>(whole.begin(), whole.end() - 1), 1},
        {"header and one data word", std::vector<std::uint16_t>(whole.begin(), whole.begin() + 9), 1},
        {"control word announcing 2047 words", klbBody({{0x10, {1}, 0x0FFE}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Seen> seen;
        // A short record returns kKlbBadHeader instead of 0, while records before it have already
        // been visited.
        EXPECT_EQ(walk(c.body, seen), kvt::kKlbBadHeader);
        EXPECT_EQ(seen.size(), c.visited);
    }
}

TEST(KlbRecordWalk, AVisitorResultOtherThanZeroEndsTheWalk) {
    const std::vector<std::uint16_t> body = klbBody({{0x10, {1}}, {0x20, {2}}, {0x30, {3}}});
    int visits = 0;
    // The visitor returns -430 on its second call; the walk hands that value back and the third
    // record is never visited.
    EXPECT_EQ(kvt::walkKlbRecords(body, [&visits](const KlbRecord&) { return ++visits == 2 ? -430 : 0; }), -430);
    EXPECT_EQ(visits, 2);
}

}  // namespace
