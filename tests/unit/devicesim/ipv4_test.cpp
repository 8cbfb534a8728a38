/*
 * Checks parse_ipv4 and format_ipv4. The parsed value holds the address bytes in network order in
 * memory, and the text survives a round trip. Anything but four plain decimal parts from 0 to 255,
 * without leading zeros, signs, blanks or extra dots, is refused.
 */
#include <gtest/gtest.h>

#include "kvt/devsim/ipv4.h"

namespace kvt::devsim {
namespace {

TEST(DevsimIpv4, RoundTripsInNetworkOrder) {
    const auto address = parse_ipv4("127.0.0.2");
    ASSERT_TRUE(address);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&*address);
    EXPECT_EQ(bytes[0], 127);
    EXPECT_EQ(bytes[3], 2);
    EXPECT_EQ(format_ipv4(*address), "127.0.0.2");
    EXPECT_EQ(format_ipv4(*parse_ipv4("255.0.10.199")), "255.0.10.199");
}

TEST(DevsimIpv4, RefusesAnythingButFourPlainParts) {
    for (const char* text : {"", "1.2.3", "1.2.3.4.", ".1.2.3", "1..2.3", "1.2.3.256", "01.2.3.4", "1.2.3.-4",
                             " 1.2.3.4", "1.2.3.4 ", "1.2.3.1234", "a.b.c.d"}) {
        EXPECT_FALSE(parse_ipv4(text)) << text;
    }
}

}  // namespace
}  // namespace kvt::devsim
