// Device administration through the exports of libkltcp20 against simulated
// devices over real sockets: what the devices store afterwards, what they
// received, and the edge cases of the composite operations.
#include <gtest/gtest.h>
#include <kltcp20.h>

#include <cstring>
#include <string>
#include <vector>

#include "admin_datagrams/network_file.h"
#include "admin_fleet.h"
#include "discovery/device_records.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/ipv4.h"

namespace kltcp::test {
namespace {

using kvt::devsim::admin::EntryPath;
using kvt::devsim::admin::NetworkFile;
using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian 16-bit value: bytes 0x34 0x12 give 0x1234.
std::uint16_t u16At(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Stops at the first zero or after `size` bytes, so a field that setField filled to the last byte
// still reads back whole.
std::string text(const char* field, std::size_t size) {
    return {field, strnlen(field, size)};
}
#define FIELD(record, field) text((record).data.field, sizeof((record).data.field))

// Builds a full LAN record with every text set and the caller's DHCP flag; lan = 1 marks the LAN
// part as given, and a record with lan = 0 is refused in ArgumentsAreCheckedBeforeAnythingIsSent.
AdminRecord lanRecord(std::uint8_t dhcp) {
    AdminRecord record;
    record.data.lan = 1;
    KLTCP_SET_FIELD(record, ipAddress, "192.168.1.10");
    KLTCP_SET_FIELD(record, subnetMask, "255.255.255.0");
    KLTCP_SET_FIELD(record, broadcastAddress, "192.168.1.255");
    KLTCP_SET_FIELD(record, gateway, "192.168.1.1");
    KLTCP_SET_FIELD(record, dnsServer, "192.168.1.2");
    KLTCP_SET_FIELD(record, domain, "lab.example");
    record.data.dhcp = dhcp;
    KLTCP_SET_FIELD(record, dhcpClassId, "class");
    KLTCP_SET_FIELD(record, dhcpClientId, "client");
    KLTCP_SET_FIELD(record, dhcpTimeout, "9");
    KLTCP_SET_FIELD(record, ackPushBit, "on");
    KLTCP_SET_FIELD(record, routerDiscovery, "on");
    KLTCP_SET_FIELD(record, arpTimeout, "30");
    KLTCP_SET_FIELD(record, dnsTimeout, "5");
    KLTCP_SET_FIELD(record, keepAliveTimeout, "600");
    KLTCP_SET_FIELD(record, longName, "Renamed");
    return record;
}

class AdminTest : public AdminFleetTest {
  protected:
    NetworkFile networkFile(const std::string& name, const std::string& path) {
        // An absent file is parsed as empty text, so get finds nothing instead of the test
        // throwing.
        return NetworkFile::parse(deviceFile(name, path).value_or(""));
    }
    std::string configuredAddress(const std::string& name) {
        const auto record = kvt::devsim::discovery::admin_record(device(name));
        std::uint32_t address = 0;
        // Takes the 4 address bytes at KLTCP_ADMIN_ADDRESS of the device's administration record
        // in host order, so a test sees the address the simulated device itself now holds.
        std::memcpy(&address, record.data() + KLTCP_ADMIN_ADDRESS, sizeof address);
        return kvt::devsim::format_ipv4(address);
    }
    // The operations and keys of the entry writes a device received.
    std::vector<std::pair<std::uint16_t, std::string>> entryWrites(const std::string& name) {
        std::vector<std::pair<std::uint16_t, std::string>> writes;
        for (const Bytes& request : received(name, 7)) {
            // The key is the third text of the area, behind section and subsection.
            std::size_t at = 35;
            // Offsets 25 and 27 hold the lengths of section and subsection; each present text is
            // followed by one byte, and 0xFFFF means the text is absent and takes no room. For
            // section "ifcust" (6) and subsection "0" (1), the key starts at 35 + 7 + 2 = 44.
            for (std::size_t part = 0; part < 2; ++part) {
                const std::uint16_t length = u16At(request, 25 + 2 * part);
                if (length != 0xFFFF) at += length + 1;
            }
            const std::uint16_t keyLength = u16At(request, 29);
            // A write without a key records the first byte of the area instead; for the cancel
            // write of RefusedChangeOfAnOlderDeviceIsCancelled this gives the expected " ".
            const std::string key = keyLength == 0xFFFF
                                        ? std::string(reinterpret_cast<const char*>(&request[35]), 1)
                                        : std::string(reinterpret_cast<const char*>(&request[at]), keyLength);
            // The operation code sits at offset 23.
            writes.emplace_back(u16At(request, 23), key);
        }
        return writes;
    }
};

TEST_F(AdminTest, OlderDeviceTakesAndGivesBackItsLanSettings) {
    AdminRecord written = lanRecord(1);
    // One set call has to change the file entries, dhcp.key, the long name and the address in the
    // device's own record.
    ASSERT_EQ(KLTCP_SetAdminData(registration, "Old1", &written.data), KLTCP_OK);

    const NetworkFile eth = networkFile("Old1", "\\pctcp.eth");
    EXPECT_EQ(eth.get({"ifcust", "0", "ip-address"}), "192.168.1.10");
    EXPECT_EQ(eth.get({"ifcust", "0", "router"}), "192.168.1.1");
    EXPECT_EQ(eth.get({"addresses", std::nullopt, "domain-name-server"}), "192.168.1.2");
    EXPECT_EQ(eth.get({"kernel", std::nullopt, "keepalive-timeout"}), "600");
    EXPECT_EQ(deviceFile("Old1", "\\dhcp.key"), "1");
    EXPECT_EQ(device("Old1").long_name(), "Renamed");
    EXPECT_EQ(configuredAddress("Old1"), "192.168.1.10");

    AdminRecord read;
    read.data.lan = 1;
    // The read names the device "old1", so the lookup must ignore case for this to pass.
    ASSERT_EQ(KLTCP_GetAdminData(registration, "old1", &read.data), KLTCP_OK);
    // Only the bytes before ppp are compared, which is the LAN part according to the failure
    // message.
    const std::size_t textsEnd = offsetof(KLTCP_ADMIN_DATA, ppp);
    EXPECT_EQ(std::memcmp(&read.data, &written.data, textsEnd), 0) << "the LAN part differs";

    written.data.dhcp = 0;
    // With dhcp 0 the set removes dhcp.key, and a later read gives 0 from the missing file.
    ASSERT_EQ(KLTCP_SetAdminData(registration, "Old1", &written.data), KLTCP_OK);
    EXPECT_FALSE(deviceFile("Old1", "\\dhcp.key"));
    ASSERT_EQ(KLTCP_GetAdminData(registration, "Old1", &read.data), KLTCP_OK);
    EXPECT_EQ(read.data.dhcp, 0);
}

TEST_F(AdminTest, ParameterDeviceTakesItsLanSettingsAndKeepsItsOtherValues) {
    // The parameter file holds values outside the record's mapping: 520 to 522 must survive the
    // set, although the record has a class id, a client id and a DNS server of its own.
    putDeviceFile("Param1", "\\netparam.ini",
                  "[global]\n260 = 1\n[interface 0]\n513 = eth0\n514 = LAN\n516 = 10.0.0.5\n517 = 255.0.0.0\n"
                  "519 = 0\n520 = vendor\n521 = client-x\n522 = 10.0.0.53\n523 = 10.0.0.1\n");
    const AdminRecord written = lanRecord(1);
    ASSERT_EQ(KLTCP_SetAdminData(registration, "Param1", &written.data), KLTCP_OK);

    const NetworkFile parameters = networkFile("Param1", "\\netparam.ini");
    const auto value = [&](const char* id) { return parameters.get({"interface", "0", id}).value_or("-"); };
    EXPECT_EQ(value("516"), "192.168.1.10");
    EXPECT_EQ(value("517"), "255.255.255.0");
    // Entry 519 takes the DHCP flag written as 1.
    EXPECT_EQ(value("519"), "1");
    EXPECT_EQ(value("523"), "192.168.1.1");
    EXPECT_EQ(value("520"), "vendor");
    EXPECT_EQ(value("521"), "client-x");
    EXPECT_EQ(value("522"), "10.0.0.53");
    EXPECT_EQ(device("Param1").long_name(), "Renamed");
    EXPECT_EQ(configuredAddress("Param1"), "192.168.1.10");
    // A parameter device is changed without any type-7 entry writes.
    EXPECT_TRUE(received("Param1", 7).empty());

    AdminRecord read;
    read.data.lan = 1;
    // The domain is not part of what this read fills, so the preset text must stay.
    KLTCP_SET_FIELD(read, domain, "untouched");
    ASSERT_EQ(KLTCP_GetAdminData(registration, "Param1", &read.data), KLTCP_OK);
    EXPECT_EQ(FIELD(read, ipAddress), "192.168.1.10");
    EXPECT_EQ(FIELD(read, subnetMask), "255.255.255.0");
    EXPECT_EQ(FIELD(read, gateway), "192.168.1.1");
    EXPECT_EQ(read.data.dhcp, 1);
    // The read gives a timeout of 5 even though the record written earlier held 9.
    EXPECT_EQ(FIELD(read, dhcpTimeout), "5");
    EXPECT_EQ(FIELD(read, longName), "Renamed");
    EXPECT_EQ(FIELD(read, domain), "untouched");
}

TEST_F(AdminTest, ParameterDeviceAnswersInPiecesWhenAsked) {
    kvt::devsim::admin::AdminFaults faults;
    // With parameter_payload set to 40, the simulator answers in pieces and the library must keep
    // asking until each section is whole.
    faults.parameter_payload = 40;
    admin().set_faults(device("Param1"), faults);
    AdminRecord read;
    read.data.lan = 1;
    ASSERT_EQ(KLTCP_GetAdminData(registration, "Param1", &read.data), KLTCP_OK);
    EXPECT_EQ(FIELD(read, ipAddress), "127.0.0.42");
    EXPECT_EQ(FIELD(read, longName), "Parameter device");
    const auto requests = received("Param1", 22);
    EXPECT_GT(requests.size(), 3u) << "global, then interface 0 in several pieces";
    // Offset 29 of the last type-22 request must be nonzero.
    EXPECT_NE(u16At(requests.back(), 29), 0) << "the last piece was asked for with a marker";
}

TEST_F(AdminTest, ParameterDeviceWithThePppFlag) {
    // With the PPP flag on a parameter device, a set sends no type-22 requests, and a read clears
    // the PPP texts and the dial script while the LAN part keeps the values just written.
    AdminRecord record = lanRecord(0);
    record.data.ppp = 1;
    KLTCP_SET_FIELD(record, pppPassword, "secret");
    std::strcpy(record.data.dialScript, "dial");
    ASSERT_EQ(KLTCP_SetAdminData(registration, "Param1", &record.data), KLTCP_OK);
    EXPECT_TRUE(received("Param1", 22).empty()) << "nothing to change";

    ASSERT_EQ(KLTCP_GetAdminData(registration, "Param1", &record.data), KLTCP_OK);
    EXPECT_EQ(FIELD(record, pppPassword), "");
    EXPECT_EQ(FIELD(record, hardwareFlowControl), "off");
    EXPECT_EQ(FIELD(record, softwareFlowControl), "off");
    EXPECT_STREQ(record.data.dialScript, "");
    EXPECT_EQ(FIELD(record, ipAddress), "192.168.1.10") << "the LAN part is left alone";
}

TEST_F(AdminTest, ParameterAnswerBeyondItsLimitEndsTheLoad) {
    // Entry 516 holds a value longer than an address allows.
    putDeviceFile("Param1", "\\netparam.ini", "[global]\n260 = 1\n[interface 0]\n516 = 192.168.100.1000\n");
    AdminRecord read;
    read.data.lan = 1;
    // Both the read and the set fail with KLTCP_ERR_BADREPLY, and the unchanged file shows that
    // the set stopped before writing anything.
    EXPECT_EQ(KLTCP_GetAdminData(registration, "Param1", &read.data), KLTCP_ERR_BADREPLY);
    AdminRecord written = lanRecord(0);
    EXPECT_EQ(KLTCP_SetAdminData(registration, "Param1", &written.data), KLTCP_ERR_BADREPLY);
    EXPECT_EQ(deviceFile("Param1", "\\netparam.ini"),
              "[global]\n260 = 1\n[interface 0]\n516 = 192.168.100.1000\n");
}

TEST_F(AdminTest, RefusedChangeOfAnOlderDeviceIsCancelled) {
    struct Case {
        const char* what;
        void (*spoil)(AdminRecord&);
    };
    // Both faults abort at the same point: in each case the writes run through domain before the
    // cancel, so the DHCP flag of 2 is refused only after the entry writes.
    const Case cases[] = {
        {"the device refuses the domain", [](AdminRecord& r) { KLTCP_SET_FIELD(r, domain, "bad\tdomain"); }},
        {"DHCP flag 2", [](AdminRecord& r) { r.data.dhcp = 2; }},
    };
    AdminRecord before;
    before.data.lan = 1;
    ASSERT_EQ(KLTCP_GetAdminData(registration, "Old1", &before.data), KLTCP_OK);
    const std::string stored = deviceFile("Old1", "\\pctcp.eth").value_or("");
    for (const Case& c : cases) {
        // Clears the recorded requests so each case sees only its own.
        forget();
        AdminRecord record = lanRecord(1);
        c.spoil(record);
        EXPECT_EQ(KLTCP_SetAdminData(registration, "Old1", &record.data), KLTCP_ERR_ARG) << c.what;
        // Operation 1 opens the change, 2 continues it and 4 cancels it; no type-12 or type-16
        // request follows, and both the file and the long name stay as before.
        const std::vector<std::pair<std::uint16_t, std::string>> expected = {
            {1, "ip-address"}, {2, "subnet-mask"},        {2, "broadcast-address"},
            {2, "router"},     {2, "domain-name-server"}, {2, "domain"},
            {4, " "}};
        EXPECT_EQ(entryWrites("Old1"), expected) << c.what;
        EXPECT_TRUE(received("Old1", 12).empty()) << c.what;
        EXPECT_TRUE(received("Old1", 16).empty()) << c.what;
        EXPECT_EQ(deviceFile("Old1", "\\pctcp.eth"), stored) << c.what;
    }
    EXPECT_EQ(device("Old1").long_name(), "Older device");
}

TEST_F(AdminTest, LongNameGoesOutPaddedWithBlanks) {
    ASSERT_EQ(KLTCP_AdminSetDeviceName(registration, "Old1", "Abcde"), KLTCP_OK);
    const auto requests = received("Old1", 16);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].size(), 54u);
    // The request is 54 bytes: 21 header bytes, then the name padded with blanks to 32 characters
    // ("Abcde" plus 27 blanks) and a zero.
    EXPECT_EQ(std::string(requests[0].begin() + 21, requests[0].end()),
              "Abcde" + std::string(27, ' ') + '\0');
    EXPECT_EQ(device("Old1").long_name(), "Abcde");
    const auto status = kvt::devsim::discovery::status_record(device("Old1"));
    // The status record holds the name without padding, zero-terminated at offset 104.
    EXPECT_STREQ(reinterpret_cast<const char*>(status.data() + 104), "Abcde");

    // The buffer is preset with "x" so the test can see that the read overwrites it.
    char longName[33] = "x";
    ASSERT_EQ(KLTCP_AdminGetDeviceName(registration, "Old1", longName), KLTCP_OK);
    EXPECT_STREQ(longName, "Abcde");
    // A 33-character name is refused with KLTCP_ERR_ARG, and no second type-16 request goes out.
    EXPECT_EQ(KLTCP_AdminSetDeviceName(registration, "Old1", std::string(33, 'n').c_str()), KLTCP_ERR_ARG);
    EXPECT_EQ(received("Old1", 16).size(), 1u);
}

TEST_F(AdminTest, PppLinkOfAnOlderDeviceLeavesDnsServerAndDomain) {
    // The file's DNS server and domain must survive a set whose record carries other values for
    // both.
    putDeviceFile("Ppp1", "\\pctcp.ppp",
                  "[serial ppp0]\nbaud = 9600\nhardware-flow-control = on\nsoftware-flow-control = off\n"
                  "[addresses]\ndomain-name-server = 10.9.9.9\n[general]\ndomain = keep.example\n"
                  "[comscrpt ppp0]\nlocal-ip-address = 1.1.1.1\nremote-ip-address = 1.1.1.2\n"
                  "password = old\nidentity = olduser\n");
    AdminRecord written;
    written.data.ppp = 1;
    KLTCP_SET_FIELD(written, pppLocalAddress, "10.0.0.1");
    KLTCP_SET_FIELD(written, pppRemoteAddress, "10.0.0.2");
    KLTCP_SET_FIELD(written, pppDnsServer, "8.8.8.8");
    KLTCP_SET_FIELD(written, pppDomain, "changed.example");
    KLTCP_SET_FIELD(written, pppIdentity, "user");
    KLTCP_SET_FIELD(written, pppPassword, "secret");
    KLTCP_SET_FIELD(written, baudRate, "115200");
    KLTCP_SET_FIELD(written, hardwareFlowControl, "off");
    KLTCP_SET_FIELD(written, softwareFlowControl, "on");
    KLTCP_SET_FIELD(written, longName, "Dial-up");
    // The dial script is expected to land in open.scr on the device.
    std::strcpy(written.data.dialScript, "send ATDT123\\r");
    std::strcpy(written.data.hangUpScript, "send ATH\\r");
    ASSERT_EQ(KLTCP_SetAdminData(registration, "Ppp1", &written.data), KLTCP_OK);

    const NetworkFile ppp = networkFile("Ppp1", "\\pctcp.ppp");
    EXPECT_EQ(ppp.get({"addresses", std::nullopt, "domain-name-server"}), "10.9.9.9");
    EXPECT_EQ(ppp.get({"general", std::nullopt, "domain"}), "keep.example");
    EXPECT_EQ(ppp.get({"comscrpt", "ppp0", "password"}), "secret");
    EXPECT_EQ(ppp.get({"serial", "ppp0", "baud"}), "115200");
    EXPECT_EQ(deviceFile("Ppp1", "\\open.scr"), "send ATDT123\\r");
    EXPECT_EQ(device("Ppp1").long_name(), "Dial-up");
    const auto writes = entryWrites("Ppp1");
    // Seven entry writes, opened by operation 1 on baud and closed by operation 3 on identity.
    ASSERT_EQ(writes.size(), 7u);
    EXPECT_EQ(writes.front(), (std::pair<std::uint16_t, std::string>{1, "baud"}));
    EXPECT_EQ(writes.back(), (std::pair<std::uint16_t, std::string>{3, "identity"}));

    AdminRecord read;
    ASSERT_EQ(KLTCP_GetPPPAdminData(registration, "Ppp1", &read.data), KLTCP_OK);
    // The read gives the file's DNS server and domain, not the ones in the record.
    EXPECT_EQ(FIELD(read, pppDnsServer), "10.9.9.9");
    EXPECT_EQ(FIELD(read, pppDomain), "keep.example");
    EXPECT_EQ(FIELD(read, pppIdentity), "user");
    EXPECT_EQ(FIELD(read, pppPassword), "secret");
    EXPECT_EQ(FIELD(read, softwareFlowControl), "on");
    EXPECT_STREQ(read.data.hangUpScript, "send ATH\\r");
    EXPECT_EQ(FIELD(read, longName), "Dial-up");
}

TEST_F(AdminTest, OlderDeviceWithoutOptionalEntries) {
    putDeviceFile("Old1", "\\pctcp.eth",
                  "[ifcust 0]\nip-address = 10.1.1.5\nsubnet-mask = 255.255.0.0\n[general]\ndomain = d\n"
                  "[bootp]\nclass-id = \nclient-id = \ntime-out = 5\n[kernel]\nack-push-bit = off\n"
                  "router-discovery = off\narp-timeout = 60\ndns-timeout = 10\nkeepalive-timeout = 7200\n");
    AdminRecord read;
    read.data.lan = 1;
    // The presets show that missing gateway and DNS entries are read back as empty text, not left
    // alone.
    KLTCP_SET_FIELD(read, gateway, "stale");
    KLTCP_SET_FIELD(read, dnsServer, "stale");
    ASSERT_EQ(KLTCP_GetAdminData(registration, "Old1", &read.data), KLTCP_OK);
    // Without a broadcast entry, the read gives 255.255.255.255.
    EXPECT_EQ(FIELD(read, broadcastAddress), "255.255.255.255");
    EXPECT_EQ(FIELD(read, gateway), "");
    EXPECT_EQ(FIELD(read, dnsServer), "");
    EXPECT_EQ(FIELD(read, ipAddress), "10.1.1.5");

    // A file with no [ifcust 0] section makes the read fail with KLTCP_ERR_NOTFOUND.
    putDeviceFile("Old1", "\\pctcp.eth", "[general]\ndomain = d\n");
    EXPECT_EQ(KLTCP_GetAdminData(registration, "Old1", &read.data), KLTCP_ERR_NOTFOUND);
}

TEST_F(AdminTest, SupportedAndActiveInterface) {
    struct Case {
        const char* device;
        std::uint16_t supported;
        std::uint16_t active;
    };
    // Old1 supports and uses interface 1; both PPP devices support 3, but the one with ppp =
    // active uses 2 and the one with ppp = yes uses 1.
    for (const Case& c : {Case{"Old1", 1, 1}, Case{"Ppp1", 3, 2}, Case{"Ppp2", 3, 1}}) {
        // Both outputs start at 9 so the test can see that the call writes them.
        std::uint16_t supported = 9, active = 9;
        EXPECT_EQ(KLTCP_GetSupportedAndActivInterface(registration, c.device, &supported, &active), KLTCP_OK);
        EXPECT_EQ(supported, c.supported) << c.device;
        EXPECT_EQ(active, c.active) << c.device;
    }
}

TEST_F(AdminTest, SmallFiles) {
    char buffer[64] = {};
    // A 64-character path is refused before any type-12 request goes out.
    EXPECT_EQ(
        KLTCP_AccessKeyFile(registration, "Old1", 6, std::string(64, 'p').c_str(), buffer, sizeof buffer),
        KLTCP_ERR_ARG);
    EXPECT_TRUE(received("Old1", 12).empty());

    EXPECT_EQ(KLTCP_AccessKeyFile(registration, "Old1", 6, "", buffer, sizeof buffer), KLTCP_ERR_NOTFOUND);
    const auto requests = received("Old1", 12);
    ASSERT_EQ(requests.size(), 1u);
    // An empty path is still sent, with byte 23 as zero, and the device answers not found.
    EXPECT_EQ(requests[0][23], 0) << "the empty path went out";

    char content[] = "flag text";
    // Operation 5 writes the content and takes its length from the text when the size is 0;
    // operation 6 reads it and operation 7 deletes it.
    ASSERT_EQ(KLTCP_AccessKeyFile(registration, "Old1", 5, "\\flag.key", content, 0), KLTCP_OK);
    EXPECT_EQ(deviceFile("Old1", "\\flag.key"), "flag text");
    ASSERT_EQ(KLTCP_AccessKeyFile(registration, "Old1", 6, "\\flag.key", buffer, sizeof buffer), KLTCP_OK);
    EXPECT_STREQ(buffer, "flag text");
    // "flag text" needs 10 bytes with its zero, so a 9-byte buffer gives KLTCP_ERR_TOOLONG.
    EXPECT_EQ(KLTCP_AccessKeyFile(registration, "Old1", 6, "\\flag.key", buffer, 9), KLTCP_ERR_TOOLONG);
    ASSERT_EQ(KLTCP_AccessKeyFile(registration, "Old1", 7, "\\flag.key", nullptr, 0), KLTCP_OK);
    EXPECT_FALSE(deviceFile("Old1", "\\flag.key"));
    EXPECT_EQ(KLTCP_AccessKeyFile(registration, "Old1", 7, "\\flag.key", nullptr, 0), KLTCP_ERR_NOTFOUND);
    // A path that climbs out of the sandbox is answered as not found.
    EXPECT_EQ(KLTCP_AccessKeyFile(registration, "Old1", 6, "\\..\\..\\etc\\passwd", buffer, sizeof buffer),
              KLTCP_ERR_NOTFOUND);
}

TEST_F(AdminTest, SingleEntriesAndChangesThatEndWithoutBeingStored) {
    // Every write goes to section sect of test.ini with no subsection, using the given operation.
    const auto set = [&](const char* key, const char* value, std::uint16_t operation) {
        return KLTCP_SetPCTCPIni(registration, "Old1", "\\test.ini", "sect", nullptr, key, value, 0,
                                 operation);
    };
    const auto get = [&](const char* key, std::string& value) {
        char buffer[64] = {};
        const int32_t code = KLTCP_GetPCTCPIni(registration, "Old1", "\\test.ini", "sect", nullptr, key,
                                               buffer, sizeof buffer);
        value = buffer;
        return code;
    };
    std::string value;
    ASSERT_EQ(set("one", "1", KLTCP_ENTRY_LAST_WRITE), KLTCP_OK);
    ASSERT_EQ(get("one", value), KLTCP_OK);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(get("two", value), KLTCP_ERR_NOTFOUND);

    // A change begun and cancelled, and one begun and lost to a soft boot.
    ASSERT_EQ(set("two", "2", KLTCP_ENTRY_FIRST_WRITE), KLTCP_OK);
    // The cancel carries only the section " " and no key or value.
    ASSERT_EQ(KLTCP_SetPCTCPIni(registration, "Old1", "\\test.ini", " ", nullptr, nullptr, nullptr, 0,
                                KLTCP_ENTRY_CANCEL),
              KLTCP_OK);
    ASSERT_EQ(set("three", "3", KLTCP_ENTRY_FIRST_WRITE), KLTCP_OK);
    // A soft boot drops the change that "three" began, so the last write stores "four" alone next
    // to "one".
    ASSERT_EQ(KLTCP_AdminSoftBoot(registration, "Old1"), KLTCP_OK);
    EXPECT_EQ(admin().soft_boots(device("Old1")), 1u);
    ASSERT_EQ(set("four", "4", KLTCP_ENTRY_LAST_WRITE), KLTCP_OK);
    EXPECT_EQ(deviceFile("Old1", "\\test.ini"), "[sect]\none = 1\nfour = 4\n");

    EXPECT_EQ(set("bad=key", "x", KLTCP_ENTRY_LAST_WRITE), KLTCP_ERR_ARG) << "the device refuses it";
    // A 65-character key gives KLTCP_ERR_TOOLONG, while "bad=key" reaches the device and is
    // refused with KLTCP_ERR_ARG.
    EXPECT_EQ(set(std::string(65, 'k').c_str(), "x", KLTCP_ENTRY_LAST_WRITE), KLTCP_ERR_TOOLONG);
    char small[2] = {};
    // A buffer of size 1 cannot hold "1" with its zero, so the read gives KLTCP_ERR_TOOLONG.
    EXPECT_EQ(KLTCP_GetPCTCPIni(registration, "Old1", "\\test.ini", "sect", nullptr, "one", small, 1),
              KLTCP_ERR_TOOLONG);
}

TEST_F(AdminTest, AnswersThatAreNotForThisRequestAreNotTaken) {
    struct Case {
        const char* what;
        kvt::devsim::admin::AdminFaults faults;
    };
    const Case cases[] = {{"wrong sequence number", {.wrong_sequence = true}},
                          {"foreign PC address", {.foreign_pc = true}}};
    for (const Case& c : cases) {
        // Each call replaces the faults from the previous case.
        admin().set_faults(device("Old1"), c.faults);
        char value[64] = {};
        EXPECT_EQ(KLTCP_GetPCTCPIni(registration, "Old1", "\\pctcp.eth", "general", nullptr, "domain", value,
                                    sizeof value),
                  KLTCP_ERR_TIMEOUT)
            << c.what;
    }
    // Each timed-out read sends 3 type-9 requests, so the two cases make 6.
    EXPECT_EQ(received("Old1", 9).size(), 6u) << "3 attempts each";
}

TEST_F(AdminTest, ArgumentsAreCheckedBeforeAnythingIsSent) {
    AdminRecord record;
    record.data.ppp = 1;
    record.data.hangUpScript = nullptr;
    std::uint16_t supported = 0;
    char name[33] = {};
    struct Case {
        const char* what;
        int32_t code;
        int32_t expected;
    };
    // Each call runs while the array is built, so all of them are done before the check below that
    // Old1 received nothing.
    const Case cases[] = {
        {"no device name", KLTCP_AdminSoftBoot(registration, nullptr), KLTCP_ERR_NULLARG},
        {"empty device name", KLTCP_AdminSoftBoot(registration, ""), KLTCP_ERR_ARG},
        {"no record", KLTCP_GetAdminData(registration, "Old1", nullptr), KLTCP_ERR_NULLARG},
        {"no script buffer", KLTCP_SetAdminData(registration, "Old1", &record.data), KLTCP_ERR_NULLARG},
        {"no script buffer (PPP)", KLTCP_GetPPPAdminData(registration, "Old1", &record.data),
         KLTCP_ERR_NULLARG},
        {"no output", KLTCP_GetSupportedAndActivInterface(registration, "Old1", &supported, nullptr),
         KLTCP_ERR_NULLARG},
        {"no long name buffer", KLTCP_AdminGetDeviceName(registration, "Old1", nullptr), KLTCP_ERR_NULLARG},
        {"no file", KLTCP_SetPCTCPIni(registration, "Old1", nullptr, "s", nullptr, "k", "v", 0, 3),
         KLTCP_ERR_ARG},
        {"no key", KLTCP_GetPCTCPIni(registration, "Old1", "\\f", "s", nullptr, nullptr, name, 33),
         KLTCP_ERR_ARG},
        {"no content", KLTCP_AccessKeyFile(registration, "Old1", 5, "\\f", nullptr, 0), KLTCP_ERR_NULLARG},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;
    EXPECT_TRUE(admin().received(device("Old1")).empty());

    AdminRecord lanOff = lanRecord(0);
    lanOff.data.lan = 0;
    // A record with lan = 0 is refused for both the read and the set.
    EXPECT_EQ(KLTCP_GetAdminData(registration, "Old1", &lanOff.data), KLTCP_ERR_ARG);
    EXPECT_EQ(KLTCP_SetAdminData(registration, "Param1", &lanOff.data), KLTCP_ERR_ARG);
    AdminRecord badMask = lanRecord(0);
    KLTCP_SET_FIELD(badMask, subnetMask, "255.255.0.0");
    EXPECT_EQ(KLTCP_SetAdminData(registration, "Old1", &badMask.data), KLTCP_ERR_MASK);
    EXPECT_TRUE(received("Old1", 7).empty());
}

}  // namespace
}  // namespace kltcp::test
