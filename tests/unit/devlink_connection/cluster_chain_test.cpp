// The cluster chain answer: a stream of pieces read into the caller's buffer.
#include <gtest/gtest.h>

#include <vector>

#include "commands/cluster_chain.h"
#include "scripted_link.h"

namespace kltcp::testing {
namespace {

// The receive time-out expected for every cluster piece: 4100 ms beyond the 45000.
constexpr std::uint32_t Wait = 45000 + 4100;

// One answer piece: the status (signed, sent as a u16), the next cluster, the data length, then
// `length` bytes of `fill`.
Bytes piece(std::int16_t status, std::uint16_t next, std::uint16_t length, std::uint8_t fill) {
    return Bytes{}.u16(static_cast<std::uint16_t>(status)).u16(next).u16(length).fill(length, fill);
}

// Status 1 means more data for the same cluster follows. Status 0 completes the cluster and names
// the next one. After two clusters, `cluster` holds the next cluster, 9, and `count` holds the
// bytes read, 3 + 2 + 4 = 9.
TEST(ClusterChainTest, ReadsClustersPieceByPiece) {
    ScriptedLink link;
    link.reply(piece(1, 8, 3, 0xA1));  // cluster 7, more follows
    link.reply(piece(0, 8, 2, 0xA2));  // cluster 7 complete, next 8
    link.reply(piece(0, 9, 4, 0xB1));  // cluster 8 complete, next 9
    std::uint32_t cluster = 0x10007;   // only the low 16 bits are sent
    std::uint32_t count = 2;
    std::vector<std::uint8_t> buffer(2 * MaxClusterBytes);
    ASSERT_EQ(getHdCluster(link, cluster, count, buffer.data()), 0);
    EXPECT_EQ(link.sent, frame(26, 14, 0).u16(16).u16(7).u16(2).bytes);
    EXPECT_EQ(cluster, 9u);
    EXPECT_EQ(count, 9u);
    // The tenth byte stays 0, so nothing is written beyond the 9 bytes received.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 10),
              (std::vector<std::uint8_t>{0xA1, 0xA1, 0xA1, 0xA2, 0xA2, 0xB1, 0xB1, 0xB1, 0xB1, 0}));
    // Three pieces, each read as a header and then its data, make six receives.
    EXPECT_EQ(link.receiveTimeouts, std::vector<std::uint32_t>(6, Wait));
    EXPECT_TRUE(link.answer.empty());
}

// The end of the chain stops the read even though 10 clusters were asked for. `count` becomes the
// 5 bytes read.
TEST(ClusterChainTest, StopsAtTheEndOfTheChain) {
    ScriptedLink link;
    link.reply(piece(0, EndOfChain, 5, 1));
    std::uint32_t cluster = 3;
    std::uint32_t count = 10;
    std::vector<std::uint8_t> buffer(10 * MaxClusterBytes);
    ASSERT_EQ(getHdCluster(link, cluster, count, buffer.data()), 0);
    EXPECT_EQ(cluster, EndOfChain);
    EXPECT_EQ(count, 5u);
}

// A count of 0 returns at once and leaves the cluster as it is. Cluster 0xFFFF sets the count to
// 0. Neither case sends a request.
TEST(ClusterChainTest, NothingIsSentForNoClustersOrTheEndOfTheChain) {
    ScriptedLink link;
    std::uint8_t buffer[1];
    std::uint32_t cluster = 5;
    std::uint32_t count = 0;
    EXPECT_EQ(getHdCluster(link, cluster, count, buffer), 0);
    EXPECT_EQ(cluster, 5u);
    cluster = 0xFFFF;
    count = 4;
    EXPECT_EQ(getHdCluster(link, cluster, count, buffer), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(link.sent.empty());
}

// A negative status is returned as it is, the outputs keep their inputs, and the link stays open
// because the whole answer was read.
TEST(ClusterChainTest, DeviceStatusEndsTheAnswerAndLeavesTheOutputs) {
    ScriptedLink link;
    link.reply(piece(0, 4, 2, 1));
    link.reply(piece(-3281, EndOfChain, 0, 0));
    std::uint32_t cluster = 3;
    std::uint32_t count = 2;
    std::vector<std::uint8_t> buffer(2 * MaxClusterBytes);
    EXPECT_EQ(getHdCluster(link, cluster, count, buffer.data()), -3281);
    EXPECT_EQ(cluster, 3u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(link.abandoned, 0);
}

// Bad answers: never a byte beyond the buffer, never an endless answer.
struct BadAnswerCase {
    const char* name;
    Bytes answer;
    // How many bytes of the buffer are handed to the read.
    std::size_t room;
    std::int32_t status;
    // Whether the read reports the answer as refused rather than merely cut short.
    bool refused;
};

class ClusterPiecesBadAnswerTest : public ::testing::TestWithParam<BadAnswerCase> {};

TEST_P(ClusterPiecesBadAnswerTest, IsRefusedWithAStatus) {
    const BadAnswerCase& c = GetParam();
    ScriptedLink link;
    link.reply(c.answer);
    // Sixteen guard bytes of 0xEE lie past the part handed over. Any change to them means a write
    // beyond the room.
    std::vector<std::uint8_t> buffer(c.room + 16, 0xEE);
    const ClusterChainRead read =
        readClusterPieces(link, 1, 3, std::span(buffer).first(c.room), link.responseTimeout());
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.refused, c.refused);
    for (std::size_t i = c.room; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "written at " << i;
}

// A piece of 60 exceeds 50, and so do 40 + 11 = 51. Ten of 30 announced bytes, or a header of 4 of
// its 6 bytes, time out unrefused. Two empty pieces that both claim to continue are refused as a
// bad answer.
INSTANTIATE_TEST_SUITE_P(
    Pieces, ClusterPiecesBadAnswerTest,
    ::testing::Values(BadAnswerCase{"PieceBeyondTheBuffer", piece(1, 2, 60, 7), 50, KLTCP_ERR_TOOLONG, true},
                      BadAnswerCase{"SecondPieceBeyondTheBuffer", piece(1, 2, 40, 7) + piece(0, 2, 11, 7), 50,
                                    KLTCP_ERR_TOOLONG, true},
                      BadAnswerCase{"DataShorterThanAnnounced", Bytes{}.u16(0).u16(2).u16(30).fill(10, 7), 50,
                                    KLTCP_ERR_TIMEOUT, false},
                      BadAnswerCase{"HeaderCutShort", Bytes{}.u16(0).u16(2), 50, KLTCP_ERR_TIMEOUT, false},
                      BadAnswerCase{"ContinuingWithoutData", piece(1, 2, 0, 0) + piece(1, 2, 0, 0), 50,
                                    KLTCP_ERR_ANSWER, true}),
    [](const auto& testCase) { return testCase.param.name; });

// Two 40000-byte pieces for one cluster exceed MaxClusterBytes, so the read fails with TOOLONG.
// The link is abandoned with the rest unread, and the count stays 1.
TEST(ClusterChainTest, RefusedPieceClosesTheConnection) {
    ScriptedLink link;
    // One cluster may bring at most MaxClusterBytes.
    link.reply(piece(1, 2, 40000, 1) + piece(0, 2, 40000, 2));
    std::uint32_t cluster = 1;
    std::uint32_t count = 1;
    std::vector<std::uint8_t> buffer(MaxClusterBytes);
    EXPECT_EQ(getHdCluster(link, cluster, count, buffer.data()), KLTCP_ERR_TOOLONG);
    EXPECT_EQ(link.abandoned, 1);
    EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace kltcp::testing
