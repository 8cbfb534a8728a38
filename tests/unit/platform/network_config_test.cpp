/*
 * Checks the text parsers behind the network configuration. A resolver file yields its IPv4 name
 * servers and a domain, and a kernel route table yields the default routes that have a gateway.
 * Addresses come back in network order and are compared in dotted form, so failures print readable
 * text.
 */
#include <gtest/gtest.h>

#include "network_config.h"

namespace {

using kvt::platform::dotted;

// Turns network-order addresses into dotted strings so that whole vectors compare with the
// expected texts.
std::vector<std::string> texts(const std::vector<uint32_t>& addresses) {
    std::vector<std::string> result;
    for (uint32_t address : addresses) result.push_back(dotted(address));
    return result;
}

struct ResolverCase {
    const char* text;
    std::vector<std::string> servers;
    const char* domain;
};

// Prints only the input text, so a failing parameter is named by the file's contents.
void PrintTo(const ResolverCase& value, std::ostream* out) {
    *out << ::testing::PrintToString(value.text);
}

class ResolverConfigTest : public ::testing::TestWithParam<ResolverCase> {};

TEST_P(ResolverConfigTest, ReadsServersAndDomain) {
    const auto config = kvt::platform::parse_resolver_config(GetParam().text);
    EXPECT_EQ(texts(config.name_servers_net), GetParam().servers);
    EXPECT_EQ(config.domain, GetParam().domain);
}

// The second case shows that search supplies the domain and that a comment after a server is
// dropped. The third shows that with a domain line and a later search line, the domain line's
// value is kept.
INSTANTIATE_TEST_SUITE_P(
    Files, ResolverConfigTest,
    ::testing::Values(
        ResolverCase{"nameserver 10.0.0.2\nnameserver 10.0.0.3\n", {"10.0.0.2", "10.0.0.3"}, ""},
        ResolverCase{"# comment\nsearch lab.example corp.example\nnameserver\t127.0.0.53 # local\n",
                     {"127.0.0.53"},
                     "lab.example"},
        ResolverCase{"domain site.example\nsearch other.example\n", {}, "site.example"},
        // IPv6 servers and broken lines are skipped; no trailing newline.
        ResolverCase{
            "nameserver ::1\nnameserver 1.2.3\nnameserver 300.1.1.1\nnameserver 9.9.9.9", {"9.9.9.9"}, ""},
        ResolverCase{"", {}, ""}));

TEST(DefaultRoutes, OnlyDefaultRoutesWithGatewaysCount) {
    const char* table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "wlan0\t00000000\t01000A0A\t0001\t0\t0\t600\t00000000\t0\t0\t0\n"  // no gateway flag
        "wlan0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "broken line\n";
    // Only two rows survive: the 0002A8C0 row is not a default route, the first wlan0 row has
    // flags 0001, and neither the header nor the broken line yields a route.
    const auto routes = kvt::platform::parse_default_routes(table);
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].interface_name, "eth0");
    // The hex gateway column holds the address bytes with the least significant first, which is
    // why 0102A8C0 yields 192.168.2.1.
    EXPECT_EQ(dotted(routes[0].gateway_net), "192.168.2.1");
    EXPECT_EQ(routes[1].interface_name, "wlan0");
    EXPECT_EQ(dotted(routes[1].gateway_net), "10.0.0.1");
}

}  // namespace
