// The tunnel's address report: only a canonical dotted address passes.
#include <gtest/gtest.h>

#include <string>

#include "tunnel/address_report.h"

namespace {

// Each case goes through canonicalDottedAddress. An accepted text must come back byte for byte
// unchanged, so acceptance means the text already is its own canonical form; line ends, blanks,
// signs and an embedded NUL all count as changes.
TEST(AddressReport, CanonicalDottedAddressesOnly) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"192.168.10.5", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"192.168.010.5", false},  // leading zero: does not survive being written back
        {"192.168.10.5\n", false},
        {"192.168.10.5\r\n", false},
        {" 192.168.10.5", false},
        {"+1.2.3.4", false},
        {"-1.2.3.4", false},
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"1..3.4", false},
        {"", false},
        {std::string("1.2.3.4\0", 8), false},
        {"99999999999999999999.1.1.1", false},
        {std::string(99, '1'), false},
    };
    for (const Case& test : cases) {
        const auto address = netvan::canonicalDottedAddress(test.text);
        // The text is printed in quotes so a failing case with a trailing line end or blank can be
        // told apart from its clean twin.
        EXPECT_EQ(address.has_value(), test.accepted) << '"' << test.text << '"';
        if (address) {
            EXPECT_EQ(*address, test.text);
            EXPECT_LT(address->size(), 16u);
        }
    }
}

// Process id 4711 gives "4711.info": the decimal id with no padding, then the suffix.
TEST(AddressReport, FileNameIsTheProcessIdInDecimal) {
    EXPECT_EQ(netvan::reportFileName(4711), "4711.info");
}

}  // namespace
