// The discovery datagrams: requests byte by byte, answers accepted only in
// their exact form, names read only within their fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/address_text.h"
#include "base/admin_datagram.h"
#include "base/device_name.h"
#include "fake_devices.h"

namespace kltcp::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a fixed-size datagram into a vector so it can be compared with a byte list.
template <std::size_t N>
Bytes bytesOf(const std::array<std::uint8_t, N>& datagram) {
    return {datagram.begin(), datagram.end()};
}

TEST(AdminDatagram, RequestsAreByteExact) {
    // Every request starts with the mark 0x23 0x14 and a little-endian type, 11 here. The sequence
    // 0x0102 follows low byte first, as 0x02 0x01. The status request is that four-byte header
    // alone, with type 4.
    EXPECT_EQ(bytesOf(searchRequest(AdminMessage::SearchConfirmedByBroadcast, 0x0102)),
              (Bytes{0x23, 0x14, 11, 0, 0x02, 0x01}));
    EXPECT_EQ(bytesOf(statusRequest()), (Bytes{0x23, 0x14, 4, 0}));

    // The name field holds at most 16 characters, in bytes 4 to 19, and byte 20 stays zero behind
    // them.
    Bytes admin = bytesOf(adminStatusRequest("ANameLongerThanSixteen"));
    ASSERT_EQ(admin.size(), AdminStatusRequestSize);
    EXPECT_EQ(Bytes(admin.begin(), admin.begin() + 4), (Bytes{0x23, 0x14, 20, 0}));
    EXPECT_EQ(std::string(admin.begin() + 4, admin.begin() + 20), "ANameLongerThanS");
    EXPECT_EQ(admin[20], 0);
}

TEST(AdminDatagram, ConfirmationCopiesTheNameUpToItsTerminatorOnly) {
    std::array<std::uint8_t, DeviceNameFieldSize> name{};
    std::fill(name.begin(), name.end(), 'z');
    name[0] = 'A';
    name[1] = 0;  // 'z' behind the terminator must not be copied
    // The expected 23 bytes are the header with type 3, the sequence 7 written as 7 0, and a
    // 17-byte name field holding 'A' followed by zeros.
    Bytes confirmation = bytesOf(searchConfirmation(7, name));
    EXPECT_EQ(confirmation,
              (Bytes{0x23, 0x14, 3, 0, 7, 0, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // A name without terminator fills the field and no more.
    std::fill(name.begin(), name.end(), 'n');
    confirmation = bytesOf(searchConfirmation(7, name));
    // Seventeen 'n' run from offset 6 to the end, so the copy stops at the field size.
    EXPECT_EQ(std::string(confirmation.begin() + 6, confirmation.end()), std::string(17, 'n'));
}

TEST(AdminDatagram, SearchAnswerIsTakenOnlyInItsExactForm) {
    const std::uint32_t pc = ipNet(192, 168, 1, 20);
    const Bytes good = searchAnswer(42, pc, "Dev", "The long name");
    const auto answer = parseSearchAnswer(good, 42);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->pcAddressNet, pc);
    EXPECT_EQ(fieldText(answer->name, 16), "Dev");
    EXPECT_EQ(fieldText(answer->longName, 32), "The long name");

    Bytes longer = good;
    longer.push_back(0);
    Bytes badMark = good;
    badMark[0] = 0x24;
    Bytes otherType = good;
    otherType[2] = 3;
    // Each refused datagram differs from the accepted one in a single respect: the sequence, the
    // length in either direction, the mark byte, or the type field.
    const struct {
        const char* what;
        Bytes datagram;
    } refused[] = {
        {"other sequence", searchAnswer(43, pc, "Dev", "")},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"one byte long", longer},
        {"bad mark", badMark},
        {"other type", otherType},
        {"empty", {}},
    };
    for (const auto& c : refused) EXPECT_FALSE(parseSearchAnswer(c.datagram, 42)) << c.what;
}

TEST(AdminDatagram, StatusAndAdminRecordsNeedTheirLengthAndType) {
    const Bytes status = statusAnswer("Dev", 0x01020304);
    const auto record = statusRecordOf(status);
    ASSERT_TRUE(record);
    EXPECT_EQ(readU32(*record, StatusSoftwareVersionAt), 0x01020304u);
    // A status answer one byte short gives no record, and neither does an administrative answer
    // (type 21 instead of 5). The admin check likewise refuses a status answer and a datagram one
    // byte too long.
    EXPECT_FALSE(statusRecordOf(Bytes(status.begin(), status.end() - 1)));
    EXPECT_FALSE(statusRecordOf(adminAnswer("Dev")));

    const Bytes admin = adminAnswer("Dev");
    ASSERT_TRUE(adminRecordOf(admin));
    EXPECT_EQ(fieldText(*adminRecordOf(admin), 16), "Dev");
    EXPECT_FALSE(adminRecordOf(status));
    Bytes adminLonger = admin;
    adminLonger.push_back(0);
    EXPECT_FALSE(adminRecordOf(adminLonger));
}

TEST(DeviceName, FieldsAreReadWithinTheirBounds) {
    const std::uint8_t full[17] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i',
                                   'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q'};
    // Seventeen bytes without a terminator still read as 16 characters, and a three-byte span
    // stops the read at its own end.
    EXPECT_EQ(fieldText(full, 16), "abcdefghijklmnop");
    EXPECT_EQ(fieldText(std::span(full, 3), 16), "abc");
    EXPECT_EQ(cutAtBlank("Dev1 second part"), "Dev1");
    // Text is cut at the first blank, so a name with leading blanks becomes empty. A longer name
    // is kept to 255 characters.
    EXPECT_EQ(requestedName("  leading"), "");
    EXPECT_EQ(requestedName(std::string(300, 'x').c_str()).size(), 255u);
    EXPECT_TRUE(equalIgnoringCase("Dev-A", "dEV-a"));
    EXPECT_FALSE(equalIgnoringCase("Dev", "Dev1"));
    // With a limit of 17 only the first 17 characters are compared, so the trailing YZ does not
    // count. Without a limit, Dev and Dev1 differ by length.
    EXPECT_TRUE(equalIgnoringCase("SixteenCharsNameX", "sixteencharsnamexYZ", 17));
}

TEST(AddressText, OnlyTheExactDottedFormIsAnAddress) {
    // ipNet lays the octets out in memory in written order, so its results compare directly with
    // parsed addresses.
    EXPECT_EQ(literalAddress("127.0.0.5"), ipNet(127, 0, 0, 5));
    EXPECT_EQ(literalAddress("255.255.255.255"), ipNet(255, 255, 255, 255));
    // Refused forms: a leading zero, too few or too many parts, an octet above 255, a trailing
    // space, hex, empty text and a plain name.
    for (const char* text :
         {"127.0.0.05", "127.0.0", "127.0.0.256", "127.0.0.5 ", "1.2.3.4.5", "0x7f.0.0.1", "", "Dev1"}) {
        EXPECT_FALSE(literalAddress(text)) << text;
    }
    EXPECT_EQ(addressText(ipNet(10, 1, 2, 3)), "10.1.2.3");
}

}  // namespace
}  // namespace kltcp::testing
