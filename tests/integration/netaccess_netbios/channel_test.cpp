// Channel data frames read straight from a NetBIOS session with
// Ether_ReceiveChannelDataEx: the device sends each frame in messages of at
// most 1468 bytes after a poll request (code 56: parameter 1 the frames in a
// row, parameter 3 the channel count, the channels as data).
#include <netvan20.h>

#include <array>

#include "netbios_fleet.h"

namespace {

using namespace nbtest;

constexpr std::uint16_t kPoll = 56;
constexpr std::uint16_t kDirectFrame = 47;
constexpr std::uint16_t kEndTag = 0xFFFF;

const ETHER_BLOCK_DESCRIPTOR* receiveFrame(std::int32_t session, std::int32_t& result) {
    void* table = nullptr;
    result = Ether_ReceiveChannelDataEx(session, kDirectFrame, &table);
    return static_cast<const ETHER_BLOCK_DESCRIPTOR*>(table);
}

TEST_F(NetbiosTest, AFrameOfTheEndTagAloneGivesTheEndDescriptorAlone) {
    startDevices();
    const std::int32_t session = open(kDevice1);
    ASSERT_GT(session, 0);
    const std::array<std::uint16_t, 4> poll = {kPoll, 0, 0, 0};
    ASSERT_EQ(Ether_SendCommand(session, poll.data(), sizeof poll), 0);
    std::int32_t result = -1;
    const ETHER_BLOCK_DESCRIPTOR* table = receiveFrame(session, result);
    ASSERT_EQ(result, 0);
    ASSERT_NE(table, nullptr);
    // The descriptors are packed: their fields are compared by value (+).
    EXPECT_EQ(+table[0].tag, kEndTag);
    EXPECT_EQ(+table[0].count, 0u);
    Ether_ReceiveChannelDataEx(session, 1, nullptr);  // releases the frame buffer
}

TEST_F(NetbiosTest, AStreamedRunOfFramesArrivesWhole) {
    startDevices("stream_samples = 1000\nstream_channels = 2\nstream_flags = 0x0400");
    const std::int32_t session = open(kDevice1);
    ASSERT_GT(session, 0);
    constexpr std::uint16_t kFrames = 6;
    const std::array<std::uint16_t, 6> poll = {kPoll, kFrames, 0, 2, 0, 1};
    ASSERT_EQ(Ether_SendCommand(session, poll.data(), sizeof poll), 0);
    for (std::uint16_t frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE(frame);
        std::int32_t result = -1;
        const ETHER_BLOCK_DESCRIPTOR* table = receiveFrame(session, result);
        ASSERT_EQ(result, 0);
        for (std::uint16_t channel : {0, 1}) {
            const ETHER_BLOCK_DESCRIPTOR& block = table[channel];
            EXPECT_EQ(+block.tag, channel);
            ASSERT_EQ(+block.count, 1000u);
            EXPECT_EQ(+block.flags, 0x0400);
            const auto* samples = static_cast<const std::uint16_t*>(block.payload);
            EXPECT_EQ(samples[0], frame * 1000);
            EXPECT_EQ(samples[999], frame * 1000 + 999);
        }
        EXPECT_EQ(table[2].tag, kEndTag);
    }
    Ether_ReceiveChannelDataEx(session, 1, nullptr);
}

}  // namespace
