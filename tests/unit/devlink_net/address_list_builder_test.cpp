// Building the local address list from the platform's adapters: which
// addresses count, and which gateways and DNS servers serve each of them.
#include <gtest/gtest.h>

#include "address/address_list_builder.h"
#include "address/dotted_quad.h"

namespace kltcp {
namespace {

// Keeps only the text of each peer, so whole lists compare in one check.
std::vector<std::string> textsOf(const std::vector<NetworkPeer>& peers) {
    std::vector<std::string> texts;
    for (const NetworkPeer& peer : peers) texts.push_back(peer.text);
    return texts;
}

std::vector<std::string> addressesOf(const std::vector<LocalAddress>& list) {
    std::vector<std::string> texts;
    for (const LocalAddress& entry : list) texts.push_back(entry.addressText);
    return texts;
}

TEST(AddressListBuilder, KeepsAdapterOrderAndLeavesOutUnusableAddresses) {
    NetworkSnapshot snapshot;
    snapshot.adapters = {
        {false, {{"127.0.0.1", "255.0.0.0"}}, {}},
        {true,
         {{"0.0.0.0", "0.0.0.0"},
          {"192.168.1.10", "255.255.255.0"},
          {"not an address", "255.255.255.0"},
          {"10.0.0.1", "bad mask"},
          {"192.168.2.10", "255.255.255.0"}},
         {""},
         "eth1"},
    };
    const std::vector<LocalAddress> list = buildLocalAddresses(snapshot);
    // Usable addresses keep the order of their adapters and of their place within each adapter.
    EXPECT_EQ(addressesOf(list), (std::vector<std::string>{"127.0.0.1", "192.168.1.10", "192.168.2.10"}));

    EXPECT_FALSE(list[0].dhcp);
    EXPECT_TRUE(list[1].dhcp);
    EXPECT_EQ(list[1].interfaceName, "eth1");
    EXPECT_EQ(list[0].interfaceName, "");
    EXPECT_EQ(list[1].addressNet, netFromHost(0xC0A8010Au));
    EXPECT_EQ(list[1].maskNet, netFromHost(0xFFFFFF00u));
    EXPECT_EQ(list[1].maskText, "255.255.255.0");
    // The adapter's empty gateway text is no gateway.
    EXPECT_TRUE(list[1].gateways.empty());
    EXPECT_FALSE(list[1].gatewayInSubnet);
}

struct ServerCase {
    const char* name;
    std::vector<std::string> gateways;
    std::vector<std::string> expectedGateways;
    std::vector<std::string> expectedDns;
};

TEST(AddressListBuilder, GatewaysInTheSubnetServeTheAddressAndBringEveryDnsServer) {
    // DNS servers: one inside 192.168.1.0/24, one outside it.
    const std::vector<std::string> dnsServers = {"8.8.8.8", "192.168.1.53", ""};
    const ServerCase cases[] = {
        {"no gateway: only the DNS server in the subnet", {}, {}, {"192.168.1.53"}},
        {"gateway elsewhere: not counted", {"10.0.0.1"}, {}, {"192.168.1.53"}},
        {"gateway in the subnet: every DNS server, in order",
         {"10.0.0.1", "192.168.1.1", "192.168.1.254"},
         {"192.168.1.1", "192.168.1.254"},
         {"8.8.8.8", "192.168.1.53"}},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot holds the DNS servers, then the adapters, each with its DHCP flag,
        // address/mask pairs and gateways.
        NetworkSnapshot snapshot{dnsServers, {{false, {{"192.168.1.10", "255.255.255.0"}}, c.gateways}}};
        const std::vector<LocalAddress> list = buildLocalAddresses(snapshot);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(textsOf(list[0].gateways), c.expectedGateways);
        EXPECT_EQ(list[0].gatewayInSubnet, !c.expectedGateways.empty());
        EXPECT_EQ(textsOf(list[0].dnsServers), c.expectedDns);
    }
}

TEST(AddressListBuilder, PeersCarryTheirAddressInHostOrder) {
    NetworkSnapshot snapshot{{"192.168.1.53"},
                             {{false, {{"192.168.1.10", "255.255.255.0"}}, {"192.168.1.1"}}}};
    const std::vector<LocalAddress> list = buildLocalAddresses(snapshot);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].gateways.at(0).addressHost, 0xC0A80101u);
    EXPECT_EQ(list[0].dnsServers.at(0).addressHost, 0xC0A80135u);
}

}  // namespace
}  // namespace kltcp
