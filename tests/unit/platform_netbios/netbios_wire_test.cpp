// Packet formats of the NetBIOS services: what we build parses back, and
// hostile packets (loops, long labels, counts beyond the packet, fragments,
// lengths that announce more than arrived) are refused without reading past
// their end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datagram_packet.h"
#include "name_packet.h"
#include "session_packet.h"

namespace kvt::netbios {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a network-order address: the bytes a, b, c and d go into memory in that order on any
// host.
std::uint32_t address(unsigned a, unsigned b, unsigned c, unsigned d) {
    const std::uint8_t bytes[4] = {std::uint8_t(a), std::uint8_t(b), std::uint8_t(c), std::uint8_t(d)};
    std::uint32_t net = 0;
    std::memcpy(&net, bytes, 4);
    return net;
}

// A 12-byte name-service header: id 0x1234, the flags, and the question, answer, authority and
// additional counts, each big-endian. The high bytes of the counts and the whole authority count
// are zero.
Bytes header(std::uint16_t flags, std::uint16_t qd, std::uint16_t an, std::uint16_t ar) {
    return {0x12, 0x34, std::uint8_t(flags >> 8), std::uint8_t(flags), 0, std::uint8_t(qd), 0, std::uint8_t(an),
            0,    0,    0,                      std::uint8_t(ar)};
}

// Takes the left operand by value and appends to that copy, so both inputs stay unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The wire form of a name with suffix 0x20, including its final zero label.
Bytes encoded(const char* text) {
    Bytes out;
    appendEncodedName(out, nameFrom(text, 0x20));
    return out;
}

TEST(NetbiosNames, EncodingRoundTripsAndFollowsOnePointer) {
    const auto name = nameFrom("HOST", 0x20);
    // Encoded HOST takes 34 bytes, a length byte, 32 encoded bytes and the final zero, and then
    // comes a 2-byte pointer to offset 0.
    const Bytes packet = encoded("HOST") + Bytes{0xC0, 0x00};
    const auto direct = parseEncodedName(packet, 0);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->name, name);
    EXPECT_EQ(direct->next, 34u);
    // Parsing at the pointer takes the name from offset 0, but next is 36, the byte after the
    // pointer, not after its target.
    const auto pointed = parseEncodedName(packet, 34);
    ASSERT_TRUE(pointed);
    EXPECT_EQ(pointed->name, name);
    EXPECT_EQ(pointed->next, 36u);
    EXPECT_EQ(printable(name), "HOST<20>");
}

TEST(NetbiosNames, RefusesMalformedNames) {
    // Replaces the final zero with a 64-byte label, one byte over the 63 limit.
    Bytes longLabel = encoded("HOST");
    longLabel.pop_back();
    longLabel.push_back(64);
    longLabel.resize(longLabel.size() + 64, 'A');
    longLabel.push_back(0);
    // Five 63-byte labels after the 33-byte first label make 33 + 5*64 + 1 = 354 bytes, past the
    // 255 limit.
    Bytes tooLong = encoded("HOST");
    tooLong.pop_back();
    for (int i = 0; i < 5; ++i) {
        tooLong.push_back(63);
        tooLong.resize(tooLong.size() + 63, 'a');
    }
    tooLong.push_back(0);
    Bytes badLetter = encoded("HOST");
    // Byte 1 is the first encoded letter; each half byte is written as a letter from A to P, so Z
    // cannot occur.
    badLetter[1] = 'Z';
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"pointer to itself", {0xC0, 0x00}},
        {"two pointers in a loop", {0xC0, 0x02, 0xC0, 0x00}},
        {"pointer cut short", {0xC0}},
        {"label past the end", {32, 'A', 'B'}},
        {"label over 63 bytes", longLabel},
        {"name over 255 bytes", tooLong},
        {"letter outside A..P", badLetter},
        {"first label not 32 bytes", {3, 'A', 'B', 'C', 0}},
        {"no label at all", {0}},
        {"reserved label kind", {0x40, 0}},
    };
    // Every case is parsed from offset 0 and must be refused; the pointer loops must end with a
    // refusal, and no length may lead to reading past the buffer.
    for (const auto& c : cases) EXPECT_FALSE(parseEncodedName(c.bytes, 0)) << c.what;
}

TEST(NetbiosNamePackets, BuiltPacketsParseBack) {
    const auto name = nameFrom("HOST", 0x20);
    // With true and false, the request carries RecursionDesired, and its one additional record
    // holds a single group entry for 10.0.0.2. With false and true, below, RecursionDesired is
    // gone.
    const auto registration = parseNamePacket(buildRegistration(7, name, true, address(10, 0, 0, 2), false));
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->opcode(), ns::OpRegistration);
    EXPECT_TRUE(registration->flags & ns::RecursionDesired);
    EXPECT_EQ(registration->question, name);
    ASSERT_EQ(registration->additionals.size(), 1u);
    const auto entries = nbEntries(registration->additionals[0].data);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].flags, ns::NbGroup);
    EXPECT_EQ(entries[0].addressNet, address(10, 0, 0, 2));

    const auto overwrite = parseNamePacket(buildRegistration(7, name, false, address(10, 0, 0, 2), true));
    ASSERT_TRUE(overwrite);
    EXPECT_FALSE(overwrite->flags & ns::RecursionDesired);

    const auto negative = parseNamePacket(buildNegativeRegistration(7, name, false, address(10, 0, 0, 3)));
    ASSERT_TRUE(negative);
    EXPECT_TRUE(negative->response());
    EXPECT_EQ(negative->rcode(), ns::RcodeActiveError);

    // The six unit-id bytes follow the name list; checking the last shows that the whole id came
    // back.
    const std::uint8_t unit[6] = {1, 2, 3, 4, 5, 6};
    const auto status = parseNamePacket(buildNodeStatus(9, name, {{name, ns::StatusActive}}, unit));
    ASSERT_TRUE(status);
    ASSERT_EQ(status->answers.size(), 1u);
    const auto names = parseNodeStatus(status->answers[0].data);
    ASSERT_TRUE(names);
    ASSERT_EQ(names->names.size(), 1u);
    EXPECT_EQ(names->names[0].name, name);
    EXPECT_EQ(names->unitId[5], 6);
}

TEST(NetbiosNamePackets, RefusesPacketsThatDoNotFit) {
    // A question is the encoded name followed by two 2-byte fields, type and class.
    const Bytes question = encoded("HOST") + Bytes{0, 0x20, 0, 1};
    // A record whose name is a pointer to offset 12, the question's name right after the header.
    // It then has type, class, a 4-byte time to live, data length 6 and six data bytes.
    const Bytes record = Bytes{0xC0, 0x0C, 0, 0x20, 0, 1, 0, 0, 0, 0, 0, 6, 0, 0, 10, 0, 0, 2};
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"header only, a question announced", header(0, 1, 0, 0)},
        {"more records announced than the packet holds", header(0, 1, 200, 200) + question},
        {"two questions", header(0, 2, 0, 0) + question + question},
        {"record data beyond the end", header(0x8500, 1, 1, 0) + question + Bytes{0xC0, 0x0C, 0, 0x20, 0, 1, 0, 0, 0, 0, 0x10, 0}},
        {"record named by a pointer loop", header(0x8500, 0, 1, 0) + Bytes{0xC0, 0x0C} + Bytes(10, 0)},
    };
    // The data length 0x10 0x00 announces 4096 bytes with none present. In the loop case the
    // pointer sits at offset 12 and points to 12, so it names itself.
    for (const auto& c : cases) EXPECT_FALSE(parseNamePacket(c.bytes)) << c.what;
    // The same header, question and a well-formed record are accepted, so each refusal above comes
    // from its defect alone.
    EXPECT_TRUE(parseNamePacket(header(0x8500, 1, 1, 0) + question + record));
    // Node status data whose name count exceeds the data is refused.
    EXPECT_FALSE(parseNodeStatus(Bytes{3, 'A'}));
}

TEST(NetbiosDatagrams, WholeDatagramsOnly) {
    DatagramPacket datagram;
    datagram.type = dg::DirectGroup;
    datagram.id = 5;
    datagram.sourceNet = address(10, 0, 0, 1);
    datagram.sourcePort = 138;
    datagram.source = nameFrom("SRC", 0);
    datagram.destination = nameFrom("TEAM", 0);
    datagram.data = {'h', 'i'};
    const Bytes built = buildDatagram(datagram);
    const auto parsed = parseDatagram(built);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->destination, datagram.destination);
    EXPECT_EQ(parsed->data, datagram.data);

    Bytes fragment = built;
    // Byte 1 holds the fragment flags: setting FlagMore marks a first fragment and clearing
    // FlagFirst a later one, and only whole datagrams are accepted.
    fragment[1] |= dg::FlagMore;
    Bytes later = built;
    later[1] &= static_cast<std::uint8_t>(~dg::FlagFirst);
    Bytes overlong = built;
    overlong[11] = static_cast<std::uint8_t>(overlong[11] + 10);  // announces more than arrived
    Bytes errorType = built;
    errorType[0] = dg::Error;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"first fragment of several", fragment},
        {"a later fragment", later},
        {"length beyond the packet", overlong},
        {"error packet", errorType},
        {"header only", Bytes(built.begin(), built.begin() + 14)},
    };
    // The first 14 bytes alone hold no names and no data.
    for (const auto& c : cases) EXPECT_FALSE(parseDatagram(c.bytes)) << c.what;
}

TEST(NetbiosSessionPackets, HeaderAndRequest) {
    std::uint8_t bytes[4];
    // 0x1FFFF needs 17 bits, so its top bit falls into byte 1; overwriting that byte with 0x02
    // sets a bit outside the length, and the header is refused.
    putSessionHeader(bytes, ss::Message, 0x1FFFF);
    const auto header = parseSessionHeader(std::span<const std::uint8_t, 4>(bytes, 4));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->length, 0x1FFFFu);
    bytes[1] = 0x02;  // a reserved flag
    EXPECT_FALSE(parseSessionHeader(std::span<const std::uint8_t, 4>(bytes, 4)));

    const SessionRequest request{nameFrom("SERVER", 0x20), nameFrom("CLIENT", 0)};
    const Bytes built = buildSessionRequest(request);
    // The request body starts after the 4-byte session header and holds the called and then the
    // calling name.
    const auto parsed = parseSessionRequest(std::span<const std::uint8_t>(built).subspan(4));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->called, request.called);
    EXPECT_EQ(parsed->calling, request.calling);
    // Each encoded name takes 34 bytes, so a 40-byte slice cuts the second one short.
    EXPECT_FALSE(parseSessionRequest(std::span<const std::uint8_t>(built).subspan(4, 40)));
}

}  // namespace
}  // namespace kvt::netbios
