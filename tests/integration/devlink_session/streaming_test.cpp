// The channel streaming registration through libkltcp20 against a simulated
// device: the requests as the device received them, what it registered, and
// the edge cases of the results, the attach text and the connect parameters.
#include <gtest/gtest.h>
#include <kltcp20.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvt/devsim/device.h"
#include "session_device.h"
#include "wire_bytes.h"

namespace kltcp::test {
namespace {

using Requests = std::vector<std::vector<std::uint8_t>>;
using testing::Bytes;
using testing::frame;

// Every test starts connected to Open1, the device without a log-in, with an empty request log.
class StreamingTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        if (IsSkipped()) return;
        connection = connect(OpenAddress);
        // The log is cleared after connecting, so the requests made while connecting never appear
        // in received().
        open().requests().clear();
    }
    // The tests expect the data port the library reports to be the port right after the
    // simulator's own.
    std::uint32_t dataPort() const { return simulator->port() + 1u; }

    // The value stays at KLTCP_NO_CONNECTION when SetUp skips the test.
    std::uint32_t connection = KLTCP_NO_CONNECTION;
};

TEST_F(StreamingTest, ActivationFillsPortAndModeOnlyWhenTheDeviceAgrees) {
    // The value 7 shows whether the call writes the outputs. On a refusal both are overwritten
    // with all-ones rather than left as they were.
    std::uint32_t port = 7;
    std::uint32_t mode = 7;
    session->set_answers(open(), {.activate_result = -3, .mode = 2});
    EXPECT_EQ(KLTCP_ACTActivate(connection, &port, &mode), -3);
    EXPECT_EQ(port, 0xFFFFFFFFu);
    EXPECT_EQ(mode, 0xFFFFFFFFu);

    session->set_answers(open(), {.mode = 2});
    EXPECT_EQ(KLTCP_ACTActivate(connection, &port, &mode), KLTCP_OK);
    EXPECT_EQ(port, dataPort());
    EXPECT_EQ(mode, 2u);
    // The refused call and the accepted call send the same request, so the result only changes
    // what is written back.
    EXPECT_EQ(received(open()), (Requests{frame(54, 8, 0).bytes, frame(54, 8, 0).bytes}));
    // A null port pointer is rejected with KLTCP_ERR_NULLARG.
    EXPECT_EQ(KLTCP_ACTActivate(connection, nullptr, &mode), KLTCP_ERR_NULLARG);
}

TEST_F(StreamingTest, AChannelListOf2EntriesAnnouncesAndSends70Bytes) {
    // The list is a 16-bit entry count of 2 followed by 68 bytes of 1 to 68, 70 bytes in all. The
    // call takes no length, yet all 70 bytes go out behind the 16-bit 0x0305.
    Bytes list = Bytes{}.u16(2);
    for (int i = 0; i < 68; ++i) list.u8(static_cast<std::uint8_t>(i + 1));
    EXPECT_EQ(KLTCP_ACTRegisterChannelList(connection, 0x0305, list.bytes.data()), KLTCP_OK);
    EXPECT_EQ(received(open()), (Requests{(frame(55, 10, 70).u16(0x0305) + list).bytes}));
    // The device's record must match the value, the entry count and the list byte for byte.
    const auto registered = session->record(open()).channels;
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->value, 0x0305);
    EXPECT_EQ(registered->entries, 2);
    EXPECT_EQ(registered->list, list.bytes);
}

TEST_F(StreamingTest, ProcessVariablesAndPseudoChannelsAreRegistered) {
    // The first word, 3, is the count. The request carries all four words, but the device
    // registers only 11, 22 and 33.
    const std::uint32_t list[] = {3, 11, 22, 33};
    // The device's list result of 1 comes back unchanged from both calls.
    session->set_answers(open(), {.list_result = 1});
    EXPECT_EQ(KLTCP_ACTRegisterPVVarList(connection, 9, list), 1);
    EXPECT_EQ(KLTCP_ACTRequestPseudoChannelOnce(connection, 12), 1);
    EXPECT_EQ(received(open()),
              (Requests{(frame(69, 10, 16).u16(9) + Bytes{}.u32(3).u32(11).u32(22).u32(33)).bytes,
                        frame(64, 12, 0).u16(1).u16(12).bytes}));
    const kvt::devsim::SessionRecord record = session->record(open());
    ASSERT_TRUE(record.process_variables);
    EXPECT_EQ(record.process_variables->identifiers, (std::vector<std::uint32_t>{11, 22, 33}));
    EXPECT_EQ(record.pseudo_channels, (std::vector<std::uint16_t>{12}));
}

TEST_F(StreamingTest, AnAttachTextOf511IsSentAnd512IsNot) {
    session->set_answers(open(), {.mode = 3, .attach_text = "attach-7"});
    // 511 characters plus the terminator fill exactly 512 bytes and are sent. 512 characters would
    // need 513 bytes, so that call sends a length of 0 and no text, yet still returns KLTCP_OK.
    const std::string longest(511, 'a');
    const std::string tooLong(512, 'a');
    KLTCP_ATTACH_ANSWER answer{};
    ASSERT_EQ(KLTCP_GetAttachID(connection, &answer, 5, longest.c_str()), KLTCP_OK);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.mode, 3u);
    EXPECT_EQ(answer.port, dataPort());
    // The length 9 is the 8 characters of "attach-7" plus the terminator.
    EXPECT_EQ(answer.textLength, 9u);
    EXPECT_STREQ(answer.text, "attach-7");
    ASSERT_EQ(KLTCP_GetAttachID(connection, &answer, 6, tooLong.c_str()), KLTCP_OK);
    EXPECT_EQ(received(open()), (Requests{frame(72, 12 + 512, 5).u32(512).text(longest.c_str(), 512).bytes,
                                          frame(72, 12, 6).u32(0).bytes}));
}

TEST_F(StreamingTest, AnAttachTextAbove512ClosesTheConnection) {
    session->set_answers(open(), {.attach_text = std::string(512, 'x')});  // 513 with its terminator
    KLTCP_ATTACH_ANSWER answer{};
    // An answer text that does not fit makes the call return KLTCP_ERR_RANGE and close the
    // connection, which closed() then confirms.
    EXPECT_EQ(KLTCP_GetAttachID(connection, &answer, 1, nullptr), KLTCP_ERR_RANGE);
    EXPECT_TRUE(closed(connection));
}

// The caller's buffers of KLTCP_ACTGetConnectParameters, the port buffer of
// `PortSize` bytes.
template <std::uint32_t PortSize>
struct ConnectBuffers {
    char address[16];
    char port[PortSize];
    char attach[512];
    char extra[8];
    // The value 99 shows whether the call writes the count.
    std::uint32_t filled = 99;

    // Every buffer is passed with its full sizeof, so the template size is the port size the
    // library sees.
    std::int32_t ask(std::uint32_t connection) {
        return KLTCP_ACTGetConnectParameters(connection, address, sizeof address, port, sizeof port, attach,
                                             sizeof attach, extra, sizeof extra, &filled);
    }
};

TEST_F(StreamingTest, ConnectParametersNameTheDeviceTheDataPortAndTheAttachText) {
    session->set_answers(open(), {.attach_text = "attach-7"});
    // A 6-byte port buffer holds a port number of up to five digits (at most 65535) plus the
    // terminator.
    ConnectBuffers<6> buffers;
    ASSERT_EQ(buffers.ask(connection), KLTCP_OK);
    EXPECT_STREQ(buffers.address, OpenAddress);
    EXPECT_EQ(std::string(buffers.port), std::to_string(dataPort()));
    EXPECT_STREQ(buffers.attach, "attach-7");
    EXPECT_STREQ(buffers.extra, "");
    EXPECT_EQ(buffers.filled, 7u);
    // All the parameters come from a single attach request with an empty text.
    EXPECT_EQ(received(open()), (Requests{frame(72, 12, 1).u32(0).bytes}));
}

TEST_F(StreamingTest, ConnectParametersWithA5BytePortBufferSendNothing) {
    ConnectBuffers<5> buffers;
    // The port buffer size is checked before anything is sent: with 5 bytes the call fails and the
    // device receives no request.
    EXPECT_EQ(buffers.ask(connection), KLTCP_ERR_RANGE);
    EXPECT_TRUE(received(open()).empty());
}

TEST_F(StreamingTest, ARefusedAttachIsReturned) {
    session->set_answers(open(), {.attach_result = -21});
    ConnectBuffers<6> buffers;
    // The device's refusal result is returned as it is. The count is set to 0 and the address is
    // emptied.
    EXPECT_EQ(buffers.ask(connection), -21);
    EXPECT_EQ(buffers.filled, 0u);
    EXPECT_STREQ(buffers.address, "");
}

TEST_F(StreamingTest, TheRegisteredPortIsTheRegistrationsUdpPort) {
    // The "xxxxx" filler shows whether the call overwrites the buffer.
    char text[6] = "xxxxx";
    KLTCP_GetRegisteredPort(registration, text);
    EXPECT_EQ(std::string(text), port());
    // A handle that matches no registration writes "0".
    KLTCP_GetRegisteredPort(registration + 100, text);
    EXPECT_STREQ(text, "0");
    // With a null buffer the call must simply return.
    KLTCP_GetRegisteredPort(registration, nullptr);
}

}  // namespace
}  // namespace kltcp::test
