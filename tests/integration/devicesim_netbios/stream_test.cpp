// Channel data frames on a NetBIOS session: requested with the poll code,
// sent in messages of at most 1468 bytes, the samples of each channel
// counting on from frame to frame.
#include "kvt/devsim/channel_data.h"
#include "nb_client.h"

namespace kvt::test {
namespace {

constexpr const char* Name = "u-Nodyra07000001";

class NbStreamTest : public NbDeviceTest {
  protected:
    void SetUp() override {
        NbDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        start(nbDevice(Name, 2, "stream_samples = 1000\nstream_channels = 2\nstream_flags = 0x0400"));
        lsn = open(Name);
    }
    // The messages of one frame: received until one ends with the end tag.
    Bytes frame(std::size_t& messages) {
        Bytes whole;
        messages = 0;
        for (;;) {
            const Received part = client->receive(lsn, 1468);
            EXPECT_EQ(part.code, NRC_GOODRET);
            if (part.code != NRC_GOODRET) return whole;
            EXPECT_LE(part.bytes.size(), 1468u);
            ++messages;
            whole.insert(whole.end(), part.bytes.begin(), part.bytes.end());
            if (whole.size() >= 2 && u16At(whole, whole.size() - 2) == 0xFFFF) return whole;
        }
    }
    std::uint8_t lsn = 0;
};

TEST_F(NbStreamTest, PollWithoutChannelsGivesTheEndTagAlone) {
    ASSERT_EQ(client->request(lsn, devsim::kPollCommand, 0, 0, 0), NRC_GOODRET);
    const Received answer = client->receive(lsn);
    EXPECT_EQ(answer.code, NRC_GOODRET);
    EXPECT_EQ(answer.bytes, (Bytes{0xFF, 0xFF}));
}

TEST_F(NbStreamTest, FramesArriveWholeInChunksAndCountOn) {
    // Channel 0 and 1 the device has; 7 it has not (left out); 60002 is a pseudo channel.
    ASSERT_EQ(client->request(lsn, devsim::kPollCommand, 3, 0, 4, wordsAsBytes({0, 1, 7, 60002})), NRC_GOODRET);
    for (std::uint16_t frameNumber = 0; frameNumber < 3; ++frameNumber) {
        std::size_t messages = 0;
        const Bytes bytes = frame(messages);
        // Two blocks of 2 + 4 + 2000 + 2 bytes, the pseudo block (2 + 6), the end tag.
        ASSERT_EQ(bytes.size(), 2 * 2008u + 8 + 2) << frameNumber;
        EXPECT_EQ(messages, (bytes.size() + 1467) / 1468);
        std::size_t at = 0;
        for (std::uint16_t channel : {0, 1}) {
            EXPECT_EQ(u16At(bytes, at), channel);
            EXPECT_EQ(u32At(bytes, at + 2), 1000u);
            EXPECT_EQ(u16At(bytes, at + 6), frameNumber * 1000) << "first sample, frame " << frameNumber;
            EXPECT_EQ(u16At(bytes, at + 6 + 2 * 999), frameNumber * 1000 + 999);
            EXPECT_EQ(u16At(bytes, at + 2006), 0x0400);
            at += 2008;
        }
        EXPECT_EQ(u16At(bytes, at), 60002);
        EXPECT_EQ(u32At(bytes, at + 2), frameNumber + 1u);  // the frame counter
    }
}

}  // namespace
}  // namespace kvt::test
