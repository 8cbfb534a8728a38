// The administration requests on a fake network and clock: attempts and
// their times, answers that are skipped, and failures that end a request.
#include <gtest/gtest.h>
#include <kltcp20_status.h>

#include <cstring>
#include <string>
#include <vector>

#include "admin/admin_data.h"
#include "admin/file_entries.h"
#include "admin/param_exchange.h"
#include "admin/small_files.h"
#include "base/admin_datagram.h"
#include "fake_net.h"
#include "scripted_transport.h"

namespace kltcp::admin {
namespace {

using kltcp::testing::FakeClock;
using kltcp::testing::FakeNet;
using kltcp::testing::ipNet;
using kltcp::testing::SentDatagram;

// Answers must carry OwnPc as their PC address to be taken. Device is only the sender address
// given to delivered datagrams.
const std::uint32_t OwnPc = ipNet(127, 0, 0, 1);
const std::uint32_t Device = ipNet(127, 0, 0, 50);

// Builds a zero-filled datagram of `size` bytes that starts with 0x23 0x14 and has the message
// type written at offset 2.
Bytes header(std::uint16_t type, std::size_t size) {
    Bytes bytes(size, 0);
    bytes[0] = 0x23;
    bytes[1] = 0x14;
    writeU16(bytes, 2, type);
    return bytes;
}

// The defaults describe an answer that is taken for sequence 1 from this PC for "Param1". Each
// test overrides one field to make an answer fail one check.
struct ParamAnswerFields {
    std::uint16_t sequence = 1;
    std::uint32_t pc = OwnPc;
    std::string name = "Param1";
    std::int32_t result = 0;
    Bytes payload;
    std::optional<std::uint16_t> payloadLength;  // as announced; the payload's own length when not set
};

// Layout: a 33-byte head, then the payload. The sequence is at 4, the PC address is at 6 in host
// byte order, the name is at 10, the result is at 27 and the announced payload length is at 31.
// With an empty payload the answer is exactly 33 bytes.
Bytes paramAnswer(const ParamAnswerFields& fields) {
    Bytes answer = header(23, 33 + fields.payload.size());
    writeU16(answer, 4, fields.sequence);
    std::memcpy(answer.data() + 6, &fields.pc, 4);
    // Names longer than 16 bytes are cut, and shorter ones leave the rest of the field zero.
    std::memcpy(answer.data() + 10, fields.name.data(), std::min<std::size_t>(fields.name.size(), 16));
    const auto result = static_cast<std::uint32_t>(fields.result);
    std::memcpy(answer.data() + 27, &result, 4);
    writeU16(answer, 31, fields.payloadLength.value_or(static_cast<std::uint16_t>(fields.payload.size())));
    std::copy(fields.payload.begin(), fields.payload.end(), answer.begin() + 33);
    return answer;
}

class AdminExchangeTest : public ::testing::Test {
  protected:
    AdminLink link() { return {net, clock, FakeNet::Registration, "Param1"}; }
    // A new DatagramParamTransport is built on each call, so no state is kept between
    // transactions.
    std::int32_t transact(std::uint16_t sequence, const Bytes& payload, Bytes& answer) {
        DatagramParamTransport transport(net, clock);
        return transport.transact({FakeNet::Registration, "Param1", sequence, payload}, answer);
    }

    // clock must stay declared before net, because net is constructed from clock and members are
    // initialised in declaration order.
    FakeClock clock;
    FakeNet net{clock};
};

// Five of the six answers each fail one check: sequence 8, a foreign PC, name Param2, an announced
// length of 30 that differs from the payload, and a 32-byte datagram one byte short of the head.
// The last answer, whose name differs from "Param1" in case and trailing text, is the one expected
// to be taken.
TEST_F(AdminExchangeTest, ParameterAnswersThatAreNotTheAnswerAreSkipped) {
    const Bytes payload = testing::Items().text(516, "10.0.0.1");
    net.onSend = [&](const SentDatagram&) {
        // Answers are delivered only on the first send, so a retry would get nothing and show up
        // in the sent count.
        if (net.sent.size() > 1) return;
        net.deliver(paramAnswer({.sequence = 8, .payload = payload}), Device, 1);
        net.deliver(paramAnswer({.sequence = 7, .pc = ipNet(192, 0, 2, 1), .payload = payload}), Device, 2);
        net.deliver(paramAnswer({.sequence = 7, .name = "Param2", .payload = payload}), Device, 3);
        net.deliver(paramAnswer({.sequence = 7, .payload = payload, .payloadLength = 30}), Device, 4);
        net.deliver(header(23, 32), Device, 5);
        net.deliver(paramAnswer({.sequence = 7, .name = "PARAM1 other", .result = -4, .payload = payload}),
                    Device, 6);
    };
    Bytes answer;
    // The device's result of -4 is returned instead of KLTCP_OK, and the payload still reaches the
    // caller.
    EXPECT_EQ(transact(7, {1, 0}, answer), -4);
    EXPECT_EQ(answer, payload);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_TRUE(net.sent[0].broadcast);
    EXPECT_TRUE(net.sent[0].mainSocketAllowed);
    EXPECT_EQ(net.sent[0].bytes, paramRequest(7, "Param1", Bytes{1, 0}));
}

// No answer ever comes, so each of the five attempts times out. Attempt i goes out at start + 1500
// * i; for example, the fifth goes out at start + 6000.
TEST_F(AdminExchangeTest, ParameterExchangeTriesFiveTimesWithTheSameSequenceNumber) {
    const std::uint32_t start = clock.tickCount();
    Bytes answer;
    EXPECT_EQ(transact(3, {1, 0}, answer), KLTCP_ERR_TIMEOUT);
    ASSERT_EQ(net.sent.size(), 5u);
    for (std::size_t i = 0; i < net.sent.size(); ++i) {
        EXPECT_EQ(readU16(net.sent[i].bytes, 4), 3);
        EXPECT_EQ(net.sent[i].at, start + 1500 * i);
    }
}

TEST_F(AdminExchangeTest, AnswerAfterSkippedDatagramsStillWithinTheAttempt) {
    // A stream of wrong answers does not extend the attempt beyond 1500 ms.
    net.onSend = [&](const SentDatagram&) {
        // Fourteen wrong answers arrive 100 ms apart and the right one arrives at 1450, still
        // inside the first 1500 ms window, so no second attempt is sent.
        for (std::uint32_t at = 100; at <= 1400; at += 100)
            net.deliver(paramAnswer({.sequence = 99}), Device, at);
        net.deliver(paramAnswer({.sequence = 2}), Device, 1450);
    };
    Bytes answer;
    EXPECT_EQ(transact(2, {1, 0}, answer), KLTCP_OK);
    EXPECT_EQ(net.sent.size(), 1u);
}

TEST_F(AdminExchangeTest, ParameterRequestLimitsAndFailures) {
    Bytes answer;
    // A 488-byte payload is refused before anything is sent. A 487-byte payload fits and makes a
    // 512-byte datagram, which leaves 25 bytes of head.
    EXPECT_EQ(transact(1, Bytes(488, 0), answer), KLTCP_ERR_ARG);
    EXPECT_TRUE(net.sent.empty());
    net.receiveError = KLTCP_SOCKET_ERROR(10054);
    // A receive error ends the request after one send and is returned unchanged.
    EXPECT_EQ(transact(1, Bytes(487, 0), answer), KLTCP_SOCKET_ERROR(10054));
    EXPECT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].bytes.size(), 512u);
    net.broadcastResult = KLTCP_ERR_SYNC;
    EXPECT_EQ(transact(1, {1, 0}, answer), KLTCP_ERR_SYNC);
}

// Writes and reads each try three times. Writes wait 3500 ms per attempt, so the third goes out
// 7000 ms after the first; reads wait 1500 ms per attempt.
TEST_F(AdminExchangeTest, EntryWritesAndReadsCountTheirOwnSequences) {
    const EntryWrite write{{"\\f", "s", std::nullopt, "k"}, "v"};
    const EntryName read{"\\f", "s", std::nullopt, "k"};
    std::string value;
    const std::uint32_t start = clock.tickCount();
    EXPECT_EQ(writeEntry(link(), write), KLTCP_ERR_TIMEOUT);
    ASSERT_EQ(net.sent.size(), 3u);
    EXPECT_EQ(net.sent[2].at - start, 2 * 3500u);  // writes wait 3500 ms an attempt
    EXPECT_EQ(readEntry(link(), read, value), KLTCP_ERR_TIMEOUT);
    EXPECT_EQ(writeEntry(link(), write), KLTCP_ERR_TIMEOUT);
    ASSERT_EQ(net.sent.size(), 9u);
    EXPECT_EQ(net.sent[5].at - net.sent[3].at, 2 * 1500u);  // reads 1500 ms
    const auto sequence = [&](std::size_t i) { return readU16(net.sent[i].bytes, 4); };
    EXPECT_EQ(sequence(0), sequence(2));                                  // one number for all attempts
    // The read that comes in between does not advance the write sequence, so the second write uses
    // the first write's number plus one.
    EXPECT_EQ(sequence(6), static_cast<std::uint16_t>(sequence(0) + 1));  // the next write
    // sent[3] is the first read request, and its message type is 9.
    EXPECT_EQ(readU16(net.sent[3].bytes, 2), 9);
}

TEST_F(AdminExchangeTest, EntryReadTakesOnlyItsOwnAnswer) {
    // A read answer is 76 bytes with type 10, the sequence at 4, the PC address at 6 and the value
    // text from offset 12.
    const auto readAnswer = [](std::uint16_t sequence, std::uint32_t pc, const std::string& value) {
        Bytes answer = header(10, 76);
        writeU16(answer, 4, sequence);
        std::memcpy(answer.data() + 6, &pc, 4);
        std::memcpy(answer.data() + 12, value.data(), value.size());
        return answer;
    };
    net.onSend = [&](const SentDatagram& sent) {
        const std::uint16_t sequence = readU16(sent.bytes, 4);
        // The first two answers each fail one check, wrong sequence or foreign PC, so only the
        // third value may come back.
        net.deliver(readAnswer(sequence + 1, OwnPc, "wrong sequence"), Device, 1);
        net.deliver(readAnswer(sequence, ipNet(192, 0, 2, 1), "foreign PC"), Device, 2);
        net.deliver(readAnswer(sequence, OwnPc, "10.1.2.3"), Device, 3);
    };
    std::string value;
    EXPECT_EQ(readEntry(link(), {"\\f", "s", std::nullopt, "k"}, value), KLTCP_OK);
    EXPECT_EQ(value, "10.1.2.3");
}

TEST_F(AdminExchangeTest, SmallFileAnswerWithoutZeroByteIsBoundedByWhatIsRead) {
    net.onSend = [&](const SentDatagram&) {
        // A 600-byte small-file answer of type 13 carries the PC address at 4 and 'z' from offset
        // 10 onward with no zero byte. The text is expected to be cut to 350 characters.
        Bytes answer = header(13, 600);
        std::memcpy(answer.data() + 4, &OwnPc, 4);
        std::fill(answer.begin() + 10, answer.end(), 'z');
        net.deliver(answer, Device, 1);
    };
    std::string text;
    EXPECT_EQ(accessSmallFile(link(), SmallFileMode::Read, "\\open.scr", {}, &text), KLTCP_OK);
    EXPECT_EQ(text, std::string(350, 'z'));
}

TEST_F(AdminExchangeTest, DeviceThatMissesTheAdministrativeStatusCountsAsOlder) {
    KLTCP_ADMIN_DATA record{};
    record.lan = 1;
    // The three type-20 status requests go unanswered, and the code then falls back to three
    // type-9 entry reads. Those time out too, so the overall result is a timeout.
    EXPECT_EQ(getAdminData(link(), record), KLTCP_ERR_TIMEOUT);
    std::vector<std::uint16_t> types;
    for (const SentDatagram& sent : net.sent) types.push_back(readU16(sent.bytes, 2));
    // Three administrative status requests, then the IP address entry is read.
    EXPECT_EQ(types, (std::vector<std::uint16_t>{20, 20, 20, 9, 9, 9}));
}

}  // namespace
}  // namespace kltcp::admin
