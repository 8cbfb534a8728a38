// The datagram exchanges: status (answers from other devices ignored, any
// length handled), session cancel, and the group search.
#include <gtest/gtest.h>
#include <netvan20.h>

#include <array>
#include <cstring>

#include "descriptions/description_building.h"
#include "fixture.h"

namespace {

using namespace nbtest;

// Exactly 16 characters, so blank padding leaves it unchanged when it comes back as a sender name.
constexpr char kDevice[] = "u-Nodyra07123456";

// Builds a raw status answer of the given length, with little-endian words at fixed offsets. Any
// field that does not fit is left out, so a short answer simply loses its trailing fields.
Bytes statusAnswer(std::size_t length = 95) {
    Bytes bytes(length, 0);
    const auto put16 = [&](std::size_t at, std::uint16_t v) {
        // The word is written only when both its bytes fit. For length 3, offset 1 (bytes 1 and 2)
        // is written and offset 7 is skipped.
        if (at + 1 < bytes.size()) bytes[at] = v & 0xFF, bytes[at + 1] = v >> 8;
    };
    put16(1, 0x19);
    put16(7, 0x0412);   // software version
    put16(15, 4);       // connected
    // The connected PC name takes bytes 23 to 38 and is written only if all 16 bytes fit, so a
    // 20-byte answer has no name.
    if (bytes.size() >= 39) std::memcpy(&bytes[23], "MESSPCAAAAAAAAAB", 16);
    put16(45, 1);       // type
    put16(49, 2007);    // year
    put16(93, 0x5A5A);  // run state
    return bytes;
}

class Datagrams : public TransportTest {};

TEST_F(Datagrams, StatusIgnoresAnotherDevicesAnswer) {
    // The first queued answer comes from another device, so the transport has to drop it and take
    // the second one.
    script().datagrams = {Datagram{"u-Nodyra07999999", statusAnswer()}, Datagram{kDevice, statusAnswer()}};
    std::array<std::uint8_t, 200> record{};
    ASSERT_EQ(transport->getStatus(kDevice, record.data()), 0);
    const ETHER_STATUS_RECORD status = netvan::convertStatusRecord(record);
    EXPECT_EQ(+status.softwareVersion, 0x0412);
    // The raw word 4 at offset 15 is expected to come out as 1.
    EXPECT_EQ(+status.connected, 1);
    EXPECT_STREQ(status.connectedPc, "MESSPCAAAAAAAAA ");  // byte 15 is the suffix
    EXPECT_EQ(+status.deviceType, 1);
    EXPECT_EQ(+status.year, 2007);
    EXPECT_EQ(+status.runState, 0x5A5A);
    // No field of the scripted answer sets the port, so it stays 0.
    EXPECT_EQ(+status.port, 0);
    int statusSends = 0;
    // Counts datagram sends whose whole payload is the single byte 0x19. Two are expected because
    // the first answer was dropped.
    for (const Sent& sent : script().sent) statusSends += sent.command == NCBDGSEND && sent.bytes == Bytes{0x19};
    EXPECT_EQ(statusSends, 2);
}

TEST_F(Datagrams, StatusAnswersOfAnyLengthAreReadOnlyAsFarAsTheyGo) {
    // The lengths cover an empty answer, answers below the 3-byte minimum, partial fields, and an
    // answer longer than the usual 95 bytes.
    for (const std::size_t length : {0u, 1u, 3u, 20u, 40u, 94u, 195u}) {
        SCOPED_TRACE(length);
        script().datagrams = {Datagram{kDevice, statusAnswer(length)}};
        std::array<std::uint8_t, 200> record{};
        const std::int32_t result = transport->getStatus(kDevice, record.data());
        // Under 3 bytes is treated the same as no answer.
        EXPECT_EQ(result, length >= 3 ? 0 : ETHER_ERR_ARG);
        // Below 95 bytes, offset 93 is never written, so the run state reads as 0 from the zeroed
        // record.
        if (result == 0 && length < 95) {
            EXPECT_EQ(+netvan::convertStatusRecord(record).runState, 0);
        }
    }
    // Longer than the receive takes: message incomplete, the next attempt.
    script().datagrams = {Datagram{kDevice, statusAnswer(400)}, Datagram{kDevice, statusAnswer()}};
    std::array<std::uint8_t, 200> record{};
    EXPECT_EQ(transport->getStatus(kDevice, record.data()), 0);
}

TEST_F(Datagrams, StatusWithoutAnswerCancelsEveryReceiveAndGivesNoAnswer) {
    std::array<std::uint8_t, 200> record{};
    // With no datagrams queued, every datagram receive stays pending until it is cancelled.
    EXPECT_EQ(transport->getStatus(kDevice, record.data()), ETHER_ERR_ARG);
    // One cancel per receive posted, five in total, none of them left pending.
    EXPECT_EQ(script().cancels, 5);
}

TEST_F(Datagrams, CancelSessionNegatesTheAnswerAndGivesOneWithout) {
    // With nothing queued, the one posted receive is cancelled and the call returns 1.
    EXPECT_EQ(transport->cancelSession(9, kDevice), 1);
    EXPECT_EQ(script().cancels, 1);
    ASSERT_FALSE(script().sent.empty());
    // The request payload is code 5 followed by the session number.
    EXPECT_EQ(script().sent.back().bytes, (Bytes{5, 9}));
    script().datagrams = {Datagram{kDevice, Bytes{5, 0xFD, 0xFF}}};
    // The answer word 0xFFFD is -3 as a signed 16-bit value, and negating it gives 3.
    EXPECT_EQ(transport->cancelSession(9, kDevice), 3);
}

TEST_F(Datagrams, GroupSearchAcknowledgesEachAnswerAndListsEachNameOnce) {
    // A search answer is 49 bytes: byte 0 is 1, bytes 1 to 16 hold the name and bytes 17 to 48
    // hold the long name.
    const auto answer = [](const std::string& name, const std::string& longName) {
        Bytes bytes(49, 0);
        bytes[0] = 1;
        std::memcpy(&bytes[1], name.data(), std::min<std::size_t>(16, name.size()));
        std::memcpy(&bytes[17], longName.data(), std::min<std::size_t>(32, longName.size()));
        return bytes;
    };
    // The third answer repeats the first device and the fourth is only two bytes long. Three
    // entries are expected, so the repeat is dropped and the short answer is kept with just its
    // name byte.
    script().datagrams = {Datagram{"u-Nodyra07000001", answer("u-Nodyra07000001", "first")},
                          Datagram{"u-Nodyra07000002", answer("u-Nodyra07000002", "second")},
                          Datagram{"u-Nodyra07000001", answer("u-Nodyra07000001", "first")},
                          Datagram{"u-Nodyra07000003", Bytes{1, 'X'}}};
    std::array<KLTCP_SEARCH_ENTRY, 8> entries{};
    ASSERT_EQ(transport->search(entries.data(), 8), 3);
    EXPECT_EQ(std::string(entries[1].longName), "second");
    EXPECT_EQ(std::string(entries[2].name, 1), "X");
    std::vector<std::string> acknowledged;
    for (const Sent& sent : script().sent) {
        // An acknowledgement is a datagram whose payload is the single byte 2, addressed to the
        // answering device.
        if (sent.bytes == Bytes{2}) acknowledged.push_back(sent.callName.substr(0, 16));
    }
    // Four acknowledgements, one for every answer, the repeated one included.
    EXPECT_EQ(acknowledged.size(), 4u);
    EXPECT_EQ(script().sent.front().callName, "MikroNodyraGroup");
    // A full list still acknowledges.
    script().datagrams = {Datagram{"a", answer("a", "")}, Datagram{"b", answer("b", "")}};
    // The list holds one entry, yet both answers are still taken and acknowledged, and the count
    // stays at 1.
    EXPECT_EQ(transport->search(entries.data(), 1), 1);
}

TEST_F(Datagrams, GroupSearchEndsAfterItsMostAnswersWhenTheyKeepComing) {
    Bytes again(49, 0);
    again[0] = 1;
    std::memcpy(&again[1], "u-Nodyra07000001", 16);
    // 1100 answers from the same device arrive with no pause.
    for (int i = 0; i < 1100; ++i) script().datagrams.push_back(Datagram{"u-Nodyra07000001", again});
    std::array<KLTCP_SEARCH_ENTRY, 8> entries{};
    EXPECT_EQ(transport->search(entries.data(), 8), 1);
    // All copies share one name, so one entry results. Exactly 1024 answers are consumed and 76
    // stay queued.
    EXPECT_EQ(script().datagrams.size(), 1100u - 1024u) << "the search stopped taking answers";
}

}  // namespace
