// Which local addresses the interface setting lets the device link use.
#include <gtest/gtest.h>

#include <cstdlib>

#include "address/dotted_quad.h"
#include "net/interface_filter.h"

namespace kltcp {
namespace {

LocalAddress local(const char* text, const char* interfaceName, const char* mask = "255.255.255.0") {
    LocalAddress address;
    address.addressText = text;
    address.addressNet = netFromHost(*parseDottedQuad(text));
    address.maskNet = netFromHost(*parseDottedQuad(mask));
    address.interfaceName = interfaceName;
    return address;
}

// The PC of these cases: an office card, a measurement card with two
// addresses, a VLAN interface and the loopback.
const std::vector<LocalAddress> Pc = {
    local("192.168.1.10", "eth0"), local("10.77.0.1", "eth1"), local("10.77.1.1", "eth1"),
    local("10.78.5.9", "eth1.100"), local("127.0.0.1", "lo", "255.0.0.0"),
};

std::vector<std::string> selectedTexts(const char* setting) {
    std::vector<std::string> texts;
    for (const LocalAddress& address : selectAddresses(Pc, parseInterfaceSelection(setting)))
        texts.push_back(address.addressText);
    return texts;
}

TEST(InterfaceFilter, SelectsByNameAndNetwork) {
    using Texts = std::vector<std::string>;
    const Texts all = {"192.168.1.10", "10.77.0.1", "10.77.1.1", "10.78.5.9", "127.0.0.1"};
    struct Case {
        const char* setting;
        Texts selected;
        std::vector<std::string> malformed;
    } const cases[] = {
        // No entry at all: nothing changes.
        {"", all, {}},
        {" , ,, ", all, {}},
        // Names match the whole interface name, never a prefix of it.
        {"eth1", {"10.77.0.1", "10.77.1.1"}, {}},
        {"eth1.100", {"10.78.5.9"}, {}},
        {"eth", {}, {}},
        {"ETH1", {}, {}},
        // Networks, with host bits in the entry ignored; a bare address is itself.
        {"10.77.0.0/24", {"10.77.0.1"}, {}},
        {"10.77.0.200/16", {"10.77.0.1", "10.77.1.1"}, {}},
        {"10.77.1.1", {"10.77.1.1"}, {}},
        {"0.0.0.0/0", all, {}},
        {"10.77.1.1/32", {"10.77.1.1"}, {}},
        // Mixed, blanks around entries, order of the PC kept, duplicates harmless.
        {" 10.77.1.0/24 , eth0,eth0 ", {"192.168.1.10", "10.77.1.1"}, {}},
        // Malformed entries are left out and reported; the rest still applies.
        {"eth1,10.77.0.0/33", {"10.77.0.1", "10.77.1.1"}, {"10.77.0.0/33"}},
        {"10.77.0.0/", {}, {"10.77.0.0/"}},
        {"10.77/16,lo", {"127.0.0.1"}, {"10.77/16"}},
        {"256.1.1.1", {}, {"256.1.1.1"}},
        {"10.77.0.0/2x", {}, {"10.77.0.0/2x"}},
        {"10.77.0.0/-1", {}, {"10.77.0.0/-1"}},
        {"a name", {}, {"a name"}},
        {"averyveryverylongname", {}, {"averyveryverylongname"}},
        // A setting that selects nothing uses nothing, not every interface.
        {"wlan0", {}, {}},
        {"172.16.0.0/12", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(selectedTexts(c.setting), c.selected);
        EXPECT_EQ(parseInterfaceSelection(c.setting).malformed, c.malformed);
    }
}

TEST(InterfaceFilter, DatagramsToOneAddressStayOffLeftOutNetworks) {
    struct Case {
        const char* setting;
        const char* destination;
        bool excluded;
    } const cases[] = {
        {"", "192.168.1.20", false},
        {"eth1", "10.77.0.9", false},
        {"eth1", "192.168.1.20", true},
        {"eth1", "127.0.0.1", true},
        // Beyond every local network the system's routes decide.
        {"eth1", "8.8.8.8", false},
        // Nothing selected: every local network is left out.
        {"wlan0", "10.77.1.7", true},
        {"10.77.0.0/24", "10.77.1.7", true},
        {"10.77.0.0/24", "10.77.0.7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " -> " + c.destination);
        EXPECT_EQ(onExcludedNetwork(Pc, parseInterfaceSelection(c.setting),
                                    netFromHost(*parseDottedQuad(c.destination))),
                  c.excluded);
    }
}

TEST(InterfaceFilter, ReadsTheSettingEachTime) {
    ::unsetenv(InterfacesSetting);
    EXPECT_EQ(usableAddresses(Pc).size(), Pc.size());
    ::setenv(InterfacesSetting, "eth0", 1);
    ASSERT_EQ(usableAddresses(Pc).size(), 1u);
    EXPECT_EQ(usableAddresses(Pc).front().addressText, "192.168.1.10");
    ::setenv(InterfacesSetting, "", 1);
    EXPECT_EQ(usableAddresses(Pc).size(), Pc.size());
    ::unsetenv(InterfacesSetting);
}

}  // namespace
}  // namespace kltcp
