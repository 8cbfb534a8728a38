// DeviceParamSession against a scripted device: loading in pieces, the limits
// of what it takes from a device and from its caller, and the items each
// interface type commits.
#include <gtest/gtest.h>
#include <kltcp20_status.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "admin/device_param_session.h"
#include "base/admin_datagram.h"
#include "scripted_transport.h"

namespace kltcp::admin {
namespace {

using testing::Items;
using testing::ScriptedTransport;

// The identifiers of a request payload's items, behind its head of `head` bytes.
std::vector<std::uint32_t> itemIds(const Bytes& payload, std::size_t head) {
    // Items are parsed behind the request head. If parsing fails, an empty list comes back, so the
    // comparison fails rather than crashing.
    const auto items = parseParamItems(std::span(payload).subspan(head));
    std::vector<std::uint32_t> ids;
    if (items) {
        for (const ParamItem& item : *items) ids.push_back(item.id);
    }
    return ids;
}

class ParamSessionTest : public ::testing::Test {
  protected:
    // Each test starts from a session bound to registration 4 and device "Param1". Tests that run
    // several loads call bind again to start over.
    void SetUp() override { session.bind(4, "Param1"); }

    // A device with one LAN interface whose answer is given.
    void oneInterface(const Bytes& interfaceItems) {
        // The global answer announces one interface through item 260 = 1, and the given items
        // become that interface's answer.
        transport.script = {{KLTCP_OK, Items().text(257, "Long").number(260, 1)}, {KLTCP_OK, interfaceItems}};
    }

    ScriptedTransport transport;
    DeviceParamSession session{transport};
};

// The global request is the payload {1,0}. Each interface request is {3,0}, the interface index as
// 16 bits and a 32-bit marker. A continuation item 1 holding 7 makes the next request repeat
// interface 0 with marker 7. An empty item 1 or a value of 0 moves on to the next interface. Item
// 999 is ignored.
TEST_F(ParamSessionTest, LoadAsksGlobalThenEachInterfaceFollowingContinuationMarkers) {
    transport.script = {
        {KLTCP_OK, Items().text(257, "Long name").number(260, 2).text(999, "unknown, skipped")},
        {KLTCP_OK, Items().text(513, "eth0").text(514, "LAN").raw(1, {7, 0})},  // more behind marker 7
        {KLTCP_OK, Items().text(516, "192.168.1.10").raw(1, {})},               // an empty marker: the end
        {KLTCP_OK, Items().text(513, "ppp0").text(514, "PPP").number(1, 0)},
    };
    ASSERT_EQ(session.load(), KLTCP_OK);
    EXPECT_TRUE(session.loaded());
    EXPECT_EQ(session.interfaces(), 2u);

    ASSERT_EQ(transport.sent.size(), 4u);
    const std::vector<Bytes> expected = {
        {1, 0}, {3, 0, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 7, 0, 0, 0}, {3, 0, 1, 0, 0, 0, 0, 0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(transport.sent[i].payload, expected[i]) << "request " << i;
        // The sequence numbers count up from 1, one per request.
        EXPECT_EQ(transport.sent[i].sequence, i + 1) << "request " << i;
        EXPECT_EQ(transport.sent[i].device, "Param1");
        EXPECT_EQ(transport.sent[i].registration, 4u);
    }
    // The 33-byte buffer fits a 32-character text and its zero byte.
    std::array<char, 33> text{};
    ASSERT_EQ(session.readText(516, 0, text), KLTCP_OK);
    EXPECT_STREQ(text.data(), "192.168.1.10");
    ASSERT_EQ(session.readText(514, 1, text), KLTCP_OK);
    EXPECT_STREQ(text.data(), "PPP");
    ASSERT_EQ(session.readText(257, 0, text), KLTCP_OK);
    EXPECT_STREQ(text.data(), "Long name");
}

TEST_F(ParamSessionTest, AnswersTheLoadRefuses) {
    struct Case {
        const char* what;
        Bytes interfaceItems;
    };
    // Each case breaks one rule: a 16-character IP text, a 9-byte text without its zero byte, a
    // 2-byte number where 4 bytes are needed, 519 outside its range, a 5-byte continuation item,
    // an item whose length of 9 overruns the one byte left, and a payload that ends inside the
    // 6-byte item head.
    const Case cases[] = {
        {"an IP address of 16 characters", Items().text(516, "192.168.100.1000")},
        {"a text without its zero byte beyond the limit", Items().raw(513, Bytes(9, 'e'))},
        {"a number of 2 bytes", Items().raw(519, {1, 0})},
        {"a number beyond its range", Items().number(519, 2)},
        {"a continuation item of 5 bytes", Items().raw(1, {1, 0, 0, 0, 0})},
        {"an item that runs past the payload", Bytes{0x04, 0x02, 0, 0, 9, 0, 'a'}},
        {"a payload that ends inside an item head", Bytes{0x04, 0x02, 0}},
    };
    for (const Case& c : cases) {
        // Binding again clears the state left by the previous case, so loaded() reflects this case
        // alone.
        session.bind(4, "Param1");
        oneInterface(c.interfaceItems);
        EXPECT_EQ(session.load(), KLTCP_ERR_BADREPLY) << c.what;
        EXPECT_FALSE(session.loaded()) << c.what;
    }
    session.bind(4, "Param1");
    transport.script = {{KLTCP_OK, Items().number(260, 6)}};
    // The global answer alone is refused when it announces six interfaces.
    EXPECT_EQ(session.load(), KLTCP_ERR_BADREPLY) << "six interfaces";
}

TEST_F(ParamSessionTest, TextsAtTheirLimitsAreTaken) {
    // The limits themselves are accepted: a 15-character IP text and a 128-character text for 533.
    oneInterface(Items().text(516, "192.168.100.100").text(533, std::string(128, 's')).number(540, 13));
    ASSERT_EQ(session.load(), KLTCP_OK);
    std::uint32_t value = 0;
    ASSERT_EQ(session.readNumber(540, 0, value), KLTCP_OK);
    EXPECT_EQ(value, 13u);
}

TEST_F(ParamSessionTest, DeviceThatKeepsAnnouncingMorePiecesEndsTheLoad) {
    transport.script = {{KLTCP_OK, Items().number(260, 1)}};
    transport.fallback = {KLTCP_OK, Items().text(513, "eth0").number(1, 1)};
    EXPECT_EQ(session.load(), KLTCP_ERR_BADREPLY);
    // The fallback always announces another piece, so the load stops after one global request plus
    // MaxPiecesPerInterface requests for interface 0.
    EXPECT_EQ(transport.sent.size(), 1u + DeviceParamSession::MaxPiecesPerInterface);
}

TEST_F(ParamSessionTest, DeviceResultsAndFailuresEndTheLoad) {
    // A nonzero device result in the first answer is returned as the load's result. A transport
    // failure on a later request is returned the same way.
    transport.script = {{-3281, {}}};
    EXPECT_EQ(session.load(), -3281);
    session.bind(4, "Param1");
    transport.script = {{KLTCP_OK, Items().number(260, 1)}, {KLTCP_ERR_TIMEOUT, {}}};
    EXPECT_EQ(session.load(), KLTCP_ERR_TIMEOUT);
}

TEST_F(ParamSessionTest, LocalChangesKeepToTheLimits) {
    // This makes two interfaces, so index 1 is valid and index 2 is not.
    ASSERT_EQ(session.setNumber(260, 0, 2), KLTCP_OK);
    struct Case {
        const char* what;
        std::int32_t code;
        std::int32_t expected;
    };
    // The calls run in order while the array is built, so the first case leaves a 15-character
    // address on interface 1 for the reads below.
    const Case cases[] = {
        {"address of 15 characters", session.setText(516, 1, "192.168.100.100"), KLTCP_OK},
        {"address of 16 characters", session.setText(516, 1, "192.168.100.1000"), KLTCP_ERR_ARG},
        {"interface beyond the number of interfaces", session.setText(516, 2, "1.2.3.4"), KLTCP_ERR_ARG},
        {"text for a number", session.setText(519, 0, "1"), KLTCP_ERR_ARG},
        {"number beyond its range", session.setNumber(519, 0, 2), KLTCP_ERR_ARG},
        {"read-only parameter", session.setNumber(515, 0, 1), KLTCP_ERR_ARG},
        {"unknown parameter", session.setText(600, 0, "x"), KLTCP_ERR_ARG},
        {"six interfaces", session.setNumber(260, 0, 6), KLTCP_ERR_ARG},
        {"global text, index ignored", session.setText(257, 9, std::string(32, 'n')), KLTCP_OK},
        {"global text of 33 characters", session.setText(257, 0, std::string(33, 'n')), KLTCP_ERR_ARG},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;

    std::array<char, 15> shortBuffer{};  // no room for the zero byte
    // The 15 characters plus their zero byte need 16 bytes, so 15 is too small and 16 fits.
    EXPECT_EQ(session.readText(516, 1, shortBuffer), KLTCP_ERR_BUFSIZE);
    std::array<char, 16> buffer{};
    EXPECT_EQ(session.readText(516, 1, buffer), KLTCP_OK);
    EXPECT_EQ(session.readText(516, 2, buffer), KLTCP_ERR_ARG);
}

TEST_F(ParamSessionTest, CommitSendsTheItemsOfEachInterfaceType) {
    struct Case {
        const char* type;
        // A type whose items do not fit one write sends two, and the first write ends with
        // continuation item 1.
        std::vector<std::vector<std::uint32_t>> requests;  // item identifiers of each interface write
    };
    const Case cases[] = {
        {"LAN", {{513, 514, 516, 517, 519, 520, 521, 522, 523}}},
        {"PCMCIA", {{513, 514, 516, 517, 519, 520, 521, 522, 523, 1}, {536, 537, 538, 539, 540, 541, 542}}},
        {"PPP", {{513, 514, 516, 525, 526, 527, 528, 529, 530, 531, 532, 1}, {533, 534, 535}}},
        {"OTHER", {{513, 514, 516}}},
    };
    for (const Case& c : cases) {
        session.bind(4, "Param1");
        transport.sent.clear();
        // Each round makes interface 1 new with the given type and changes the global name, while
        // interface 0 stays untouched.
        ASSERT_EQ(session.setNumber(260, 0, 2), KLTCP_OK);
        ASSERT_EQ(session.setText(514, 1, c.type), KLTCP_OK);
        ASSERT_EQ(session.setText(257, 0, "New name"), KLTCP_OK);
        ASSERT_EQ(session.commit(), KLTCP_OK) << c.type;

        // Interface 0 did not change and is not written.
        ASSERT_EQ(transport.sent.size(), 1 + c.requests.size()) << c.type;
        const Bytes& global = transport.sent[0].payload;
        // A global write has a 2-byte head holding 2. An interface write has a 4-byte head holding
        // 4 and then the interface index, here 1.
        EXPECT_EQ(readU16(global, 0), 2);
        EXPECT_EQ(itemIds(global, 2), std::vector<std::uint32_t>{257});
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            const Bytes& payload = transport.sent[1 + i].payload;
            EXPECT_EQ(readU16(payload, 0), 4) << c.type;
            EXPECT_EQ(readU16(payload, 2), 1) << c.type;
            EXPECT_EQ(itemIds(payload, 4), c.requests[i]) << c.type << ", write " << i;
        }
        // Committed: nothing is left to write.
        ASSERT_EQ(session.commit(), KLTCP_OK);
        EXPECT_EQ(transport.sent.size(), 1 + c.requests.size()) << c.type;
    }
}

// A single PPP interface needs two writes after the global one. The test reads the first PPP write
// and expects texts with their zero byte, an unset text as one zero byte, and numbers as four
// little-endian bytes.
TEST_F(ParamSessionTest, CommitWritesTextsWithZeroBytesAndNumbersAsFourBytes) {
    ASSERT_EQ(session.setNumber(260, 0, 1), KLTCP_OK);
    ASSERT_EQ(session.setText(514, 0, "PPP"), KLTCP_OK);
    ASSERT_EQ(session.setNumber(526, 0, 3), KLTCP_OK);
    ASSERT_EQ(session.commit(), KLTCP_OK);
    ASSERT_EQ(transport.sent.size(), 3u);  // the global write (260 was set), both PPP writes
    const auto items = parseParamItems(std::span(transport.sent[1].payload).subspan(4));
    ASSERT_TRUE(items);
    std::map<std::uint32_t, Bytes> values;
    for (const ParamItem& item : *items) values[item.id] = Bytes(item.value.begin(), item.value.end());
    EXPECT_EQ(values[514], (Bytes{'P', 'P', 'P', 0}));
    EXPECT_EQ(values[513], Bytes{0});  // never set: the empty text
    EXPECT_EQ(values[526], (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(values[1], (Bytes{0, 0, 0, 0}));
}

TEST_F(ParamSessionTest, FirstRefusedWriteEndsTheCommit) {
    ASSERT_EQ(session.setNumber(260, 0, 2), KLTCP_OK);
    ASSERT_EQ(session.setText(514, 0, "LAN"), KLTCP_OK);
    ASSERT_EQ(session.setText(514, 1, "LAN"), KLTCP_OK);
    ASSERT_EQ(session.setText(257, 0, "x"), KLTCP_OK);
    // The global write succeeds and the first interface write gets -3285. The commit returns that
    // result and stops, so the write for interface 1 is never sent.
    transport.script = {{KLTCP_OK, {}}, {-3285, {}}};
    EXPECT_EQ(session.commit(), -3285);
    EXPECT_EQ(transport.sent.size(), 2u);
}

}  // namespace
}  // namespace kltcp::admin
