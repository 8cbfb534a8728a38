// The channel streaming registration over a scripted link: request bytes,
// the device's results, the attach answer, and the connect parameters with
// the checks they make before anything is sent.
#include <gtest/gtest.h>
#include <kltcp20.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "scripted_link.h"
#include "streaming/connect_parameters.h"
#include "streaming/streaming_commands.h"

namespace kltcp {
namespace {

using testing::Bytes;
using testing::frame;
using testing::ScriptedLink;

// A device reply holding just a 32-bit result; tests append further fields to it.
Bytes result(std::int32_t value) {
    return Bytes{}.u32(static_cast<std::uint32_t>(value));
}

// The attach answer as the device sends it: result, mode, port, the text length counting the
// terminator, then the text with its terminator.
Bytes attachAnswer(std::int32_t result, std::uint32_t mode, std::uint32_t port, const std::string& text) {
    return Bytes{}
        .u32(static_cast<std::uint32_t>(result))
        .u32(mode)
        .u32(port)
        .u32(text.size() + 1)
        .text(text.c_str(), text.size() + 1);
}

// Both rows carry port 1201 and mode 2; activate copies them out only for result 0 and otherwise
// sets both outputs to 0xFFFFFFFF, overwriting the caller's 7.
TEST(ActivateTest, PortAndModeAreFilledOnlyForResult0) {
    struct Case {
        std::int32_t result;
        std::uint32_t port;
        std::uint32_t mode;
    };
    for (const Case& test : {Case{-3, 0xFFFFFFFFu, 0xFFFFFFFFu}, Case{0, 1201, 2}}) {
        SCOPED_TRACE(test.result);
        ScriptedLink link;
        link.reply(result(test.result).u32(1201).u32(2));
        std::uint32_t port = 7;
        std::uint32_t mode = 7;
        EXPECT_EQ(activate(link, port, mode), test.result);
        // A bare frame whose second argument, the request length, is 8 because nothing follows the
        // frame.
        EXPECT_EQ(link.sent, frame(54, 8, 0).bytes);
        EXPECT_EQ(port, test.port);
        EXPECT_EQ(mode, test.mode);
    }
}

// A link with no scripted reply fails the receive with KLTCP_ERR_TIMEOUT, and the outputs still
// become 0xFFFFFFFF instead of keeping 7.
TEST(ActivateTest, ATransferFailureLeavesTheOutputsAtMinus1) {
    ScriptedLink link;
    std::uint32_t port = 7;
    std::uint32_t mode = 7;
    EXPECT_EQ(activate(link, port, mode), KLTCP_ERR_TIMEOUT);
    EXPECT_EQ(port, 0xFFFFFFFFu);
    EXPECT_EQ(mode, 0xFFFFFFFFu);
}

// The list begins with a 16-bit entry count; the 2-byte count and 2 entries of 34 bytes make the
// 70 bytes that registerChannelList derives from the count alone.
TEST(RegistrationListTest, AChannelListOf2EntriesAnnouncesAndSends70Bytes) {
    Bytes list = Bytes{}.u16(2);
    for (int i = 0; i < 68; ++i) list.u8(static_cast<std::uint8_t>(i));
    ScriptedLink link;
    link.reply(result(5));
    EXPECT_EQ(registerChannelList(link, 0x0A0B, list.bytes.data()), 5);
    // The 8-byte frame and the 16-bit identifier 0x0A0B go out as a 10-byte first send, and the
    // list follows as a second send of exactly 70.
    EXPECT_EQ(link.sent, (frame(55, 10, 70).u16(0x0A0B) + list).bytes);
    EXPECT_EQ(link.sendSizes, (std::vector<std::uint32_t>{10, 70})) << "header and list in two sends";
}

// With a count of 0, only the two count bytes are sent as the list.
TEST(RegistrationListTest, AnEmptyChannelListSendsItsCount) {
    const Bytes list = Bytes{}.u16(0);
    ScriptedLink link;
    link.reply(result(0));
    EXPECT_EQ(registerChannelList(link, 1, list.bytes.data()), 0);
    EXPECT_EQ(link.sent, (frame(55, 10, 2).u16(1) + list).bytes);
}

// The first word is the count, so 3 identifiers and the count make 4 words, 16 bytes, and
// 0xFFFFFFFF is sent as an ordinary identifier; the device's -2 comes back unchanged.
TEST(RegistrationListTest, AProcessVariableListSendsCountAndIdentifiers) {
    const std::vector<std::uint32_t> list{3, 10, 20, 0xFFFFFFFF};
    ScriptedLink link;
    link.reply(result(-2));
    EXPECT_EQ(registerProcessVariables(link, 7, list.data()), -2);
    EXPECT_EQ(link.sent, (frame(69, 10, 16).u16(7) + Bytes{}.u32(3).u32(10).u32(20).u32(0xFFFFFFFF)).bytes);
    EXPECT_EQ(link.sendSizes, (std::vector<std::uint32_t>{10, 16}));
}

// One entry above KLTCP_PV_LIST_MAX_ENTRIES is refused with KLTCP_ERR_RANGE before anything
// reaches the link.
TEST(RegistrationListTest, AProcessVariableCountWhoseLengthWouldWrapSendsNothing) {
    const std::uint32_t tooMany = KLTCP_PV_LIST_MAX_ENTRIES + 1;
    ScriptedLink link;
    EXPECT_EQ(registerProcessVariables(link, 7, &tooMany), KLTCP_ERR_RANGE);
    EXPECT_TRUE(link.sent.empty());
}

// The 12 bytes are the frame, a 16-bit 1 and the channel number 0x0102.
TEST(PseudoChannelTest, TheRequestAsksForOneValueOfTheChannel) {
    ScriptedLink link;
    link.reply(result(0));
    EXPECT_EQ(requestPseudoChannelOnce(link, 0x0102), 0);
    EXPECT_EQ(link.sent, frame(64, 12, 0).u16(1).u16(0x0102).bytes);
}

// Filling the record with 0x55 first shows that the checked fields and the text's terminator come
// from the answer; textLength 9 is the 8 characters of "attach-7" plus the terminator.
TEST(AttachIdTest, TheAnswerAndItsTextFillTheCallersRecord) {
    ScriptedLink link;
    link.reply(attachAnswer(0, 2, 1201, "attach-7"));
    KLTCP_ATTACH_ANSWER answer{};
    std::memset(&answer, 0x55, sizeof answer);
    EXPECT_EQ(getAttachId(link, answer, 9, "pc"), KLTCP_OK);
    // 8 frame bytes, 4 for the length 3 and the 3 bytes of "pc" with its terminator make the
    // announced 15.
    EXPECT_EQ(link.sent, frame(72, 15, 9).u32(3).text("pc", 3).bytes);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.mode, 2u);
    EXPECT_EQ(answer.port, 1201u);
    EXPECT_EQ(answer.textLength, 9u);
    EXPECT_STREQ(answer.text, "attach-7");
}

// The device announces 3 bytes with no terminator; the text is still terminated after them within
// the record.
TEST(AttachIdTest, ATextWithoutTerminatorIsTerminatedBelow512) {
    ScriptedLink link;
    link.reply(Bytes{}.u32(0).u32(0).u32(0).u32(3).text("abc", 3));
    KLTCP_ATTACH_ANSWER answer{};
    std::memset(&answer, 0x55, sizeof answer);
    EXPECT_EQ(getAttachId(link, answer, 1, nullptr), KLTCP_OK);
    EXPECT_STREQ(answer.text, "abc");
}

// Only the 16-byte head of four words is received; the 600 announced bytes are never read.
TEST(AttachIdTest, AnAnnouncedTextAbove512GivesRangeAndGivesUpTheConnection) {
    ScriptedLink link;
    link.reply(Bytes{}.u32(0).u32(0).u32(0).u32(600).fill(600, 'x'));
    KLTCP_ATTACH_ANSWER answer{};
    EXPECT_EQ(getAttachId(link, answer, 1, nullptr), KLTCP_ERR_RANGE);
    EXPECT_EQ(link.abandoned, 1);
    EXPECT_EQ(link.receiveSizes, (std::vector<std::uint32_t>{16}));
}

// The caller's buffers of KLTCP_ACTGetConnectParameters.
struct Buffers {
    // These are the smallest accepted sizes: the argument cases refuse 15 for the address, 5 for
    // the port and 511 for the attach text with KLTCP_ERR_RANGE.
    char address[16];
    char port[6];
    char attach[512];
    char extra[4];
    // Starts at 99, so the tests can see whether the call set it to ConnectParametersFilled or to
    // 0.
    std::uint32_t filled = 99;

    ConnectParameterOuts outs() {
        return {{address, sizeof address},
                {port, sizeof port},
                {attach, sizeof attach},
                {extra, sizeof extra},
                &filled};
    }
};

class ConnectParametersTest : public ::testing::Test {
  protected:
    // Prefilling each buffer with a letter shows which buffers the call filled or emptied and
    // which it left untouched.
    ConnectParametersTest() {
        std::memset(buffers.address, 'a', sizeof buffers.address);
        std::memset(buffers.port, 'p', sizeof buffers.port);
        std::memset(buffers.attach, 't', sizeof buffers.attach);
        std::memset(buffers.extra, 'e', sizeof buffers.extra);
    }
    // The peer lookup is a callback that counts its calls, writes a fixed address and returns
    // peerStatus, so the tests can see whether getConnectParameters asked for the peer.
    std::int32_t run(const ConnectParameterOuts& outs) {
        return getConnectParameters(
            link,
            [this](char* text) {
                ++peerAsked;
                std::strcpy(text, "127.0.0.9");
                return peerStatus;
            },
            outs);
    }

    ScriptedLink link;
    Buffers buffers;
    std::int32_t peerStatus = KLTCP_OK;
    int peerAsked = 0;
};

TEST_F(ConnectParametersTest, TheTextsAreFilledFromTheAttachAnswerAndThePeer) {
    link.reply(attachAnswer(0, 2, 1201, "attach-7"));
    EXPECT_EQ(run(buffers.outs()), KLTCP_OK);
    EXPECT_EQ(link.sent, frame(72, 12, 1).u32(0).bytes) << "value 1, no text";
    EXPECT_STREQ(buffers.address, "127.0.0.9");
    EXPECT_STREQ(buffers.port, "1201");
    EXPECT_STREQ(buffers.attach, "attach-7");
    EXPECT_STREQ(buffers.extra, "");
    EXPECT_EQ(buffers.filled, ConnectParametersFilled);
}

// 4294967295 has ten digits, but the six-byte buffer holds five and the terminator, so the port is
// cut to "42949" without an error.
TEST_F(ConnectParametersTest, APortIsCutToItsBuffer) {
    link.reply(attachAnswer(0, 2, 4294967295u, ""));
    EXPECT_EQ(run(buffers.outs()), KLTCP_OK);
    EXPECT_STREQ(buffers.port, "42949");
}

// A device refusal stops before the peer is asked, empties the texts and sets filled to 0.
TEST_F(ConnectParametersTest, ANonZeroAttachResultIsReturnedWithEmptyTexts) {
    link.reply(attachAnswer(-12, 2, 1201, "no"));
    EXPECT_EQ(run(buffers.outs()), -12);
    EXPECT_EQ(peerAsked, 0);
    EXPECT_STREQ(buffers.address, "");
    EXPECT_STREQ(buffers.attach, "");
    EXPECT_EQ(buffers.filled, 0u);
}

TEST_F(ConnectParametersTest, APeerAddressFailureIsReturned) {
    link.reply(attachAnswer(0, 2, 1201, "x"));
    peerStatus = KLTCP_ERR_NOTSOCK;
    EXPECT_EQ(run(buffers.outs()), KLTCP_ERR_NOTSOCK);
    EXPECT_EQ(buffers.filled, 0u);
}

struct ArgumentCase {
    const char* name;
    void (*spoil)(ConnectParameterOuts& outs);
    std::int32_t status;
};

void PrintTo(const ArgumentCase& test, std::ostream* out) {
    *out << test.name;
}

class ConnectParameterArgumentTest : public ConnectParametersTest,
                                     public ::testing::WithParamInterface<ArgumentCase> {};

// Every argument check happens before the first send and before the peer lookup.
TEST_P(ConnectParameterArgumentTest, IsRefusedBeforeAnyTransfer) {
    ConnectParameterOuts outs = buffers.outs();
    GetParam().spoil(outs);
    EXPECT_EQ(run(outs), GetParam().status);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(peerAsked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ConnectParameterArgumentTest,
    ::testing::Values(
        ArgumentCase{"NoAddress", [](ConnectParameterOuts& o) { o.address.text = nullptr; },
                     KLTCP_ERR_NULLARG},
        ArgumentCase{"Address15", [](ConnectParameterOuts& o) { o.address.size = 15; }, KLTCP_ERR_RANGE},
        ArgumentCase{"NoPort", [](ConnectParameterOuts& o) { o.port.text = nullptr; }, KLTCP_ERR_NULLARG},
        ArgumentCase{"Port5", [](ConnectParameterOuts& o) { o.port.size = 5; }, KLTCP_ERR_RANGE},
        ArgumentCase{"AttachText511", [](ConnectParameterOuts& o) { o.attachText.size = 511; },
                     KLTCP_ERR_RANGE},
        ArgumentCase{"ExtraWithSize0", [](ConnectParameterOuts& o) { o.extra.size = 0; }, KLTCP_ERR_RANGE},
        ArgumentCase{"ExtraSizeWithoutText", [](ConnectParameterOuts& o) { o.extra.text = nullptr; },
                     KLTCP_ERR_NULLARG},
        ArgumentCase{"NoFilled", [](ConnectParameterOuts& o) { o.filled = nullptr; }, KLTCP_ERR_NULLARG}),
    [](const auto& param) { return param.param.name; });

// A null extra text with size 0 is accepted, and its four bytes keep their prefill.
TEST_F(ConnectParametersTest, TheExtraTextMayBeLeftOut) {
    link.reply(attachAnswer(0, 2, 1201, "x"));
    ConnectParameterOuts outs = buffers.outs();
    outs.extra = {};
    EXPECT_EQ(run(outs), KLTCP_OK);
    EXPECT_EQ(std::string(buffers.extra, 4), "eeee");
}

}  // namespace
}  // namespace kltcp
