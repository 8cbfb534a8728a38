// Dotted address texts: what the adapter list may hold, and what is refused.
#include <gtest/gtest.h>

#include <optional>

#include "address/dotted_quad.h"

namespace kltcp {
namespace {

// One table row: the text given to parseDottedQuad and the host-order value it must yield, or
// nullopt when the text is refused.
struct ParseCase {
    const char* text;
    std::optional<std::uint32_t> expected;
};

TEST(DottedQuad, ParsesOnlyFourDecimalPartsUpTo255) {
    // Refused rows cover too few or too many parts, a part above 255, a four-digit part, an empty
    // part, surrounding blanks, letters and a sign.
    const ParseCase cases[] = {
        {"192.168.1.10", 0xC0A8010Au},
        {"0.0.0.0", 0u},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"127.0.0.1", 0x7F000001u},
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"1.2.3.0004", std::nullopt},
        {"1..3.4", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"-1.2.3.4", std::nullopt},
    };
    // The text is printed in quotes so that leading or trailing blanks show in a failure message.
    for (const ParseCase& c : cases) EXPECT_EQ(parseDottedQuad(c.text), c.expected) << '"' << c.text << '"';
}

TEST(DottedQuad, FormatsAndConvertsByteOrderIndependentlyOfTheMachine) {
    EXPECT_EQ(formatDottedQuad(0xC0A8010Au), "192.168.1.10");
    // 0x0A7B0001 in network order puts its most significant byte, 10, first in memory and the 1
    // last, whatever the host's byte order.
    const std::uint32_t net = netFromHost(0x0A7B0001u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&net);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(hostFromNet(net), 0x0A7B0001u);

    const std::uint16_t port = portNetFromHost(1200);
    const auto* portBytes = reinterpret_cast<const unsigned char*>(&port);
    // 1200 is 0x04B0, so the network-order port holds 4, then 176.
    EXPECT_EQ(portBytes[0], 1200 >> 8);
    EXPECT_EQ(portBytes[1], 1200 & 0xFF);
    EXPECT_EQ(portHostFromNet(port), 1200);
}

}  // namespace
}  // namespace kltcp
