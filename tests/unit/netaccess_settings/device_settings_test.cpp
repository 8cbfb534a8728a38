// The record's own operations: password, resolver text, tunnel value.
#include <string>

#include <gtest/gtest.h>

#include "settings/device_settings.h"

namespace {

using KvtXmlRpc::XmlRpcVariant;
using netvan::DeviceSettings;

// The password lives under the key "Passwd" in the section named after the device. Setting it
// empty removes that key, and the written text then becomes empty.
TEST(DeviceSettingsRecord, PasswordIsKeptInTheDeviceSection) {
    DeviceSettings settings("DEV7");
    EXPECT_EQ(settings.password(), "");
    settings.setPassword("0f3e9a");
    EXPECT_EQ(settings.password(), "0f3e9a");
    EXPECT_EQ(settings.profile().getValue("DEV7", "Passwd"), "0f3e9a");
    settings.setPassword("");
    EXPECT_EQ(settings.profile().keyCount("DEV7"), 0);
    EXPECT_EQ(settings.profile().writeText(), "");
}

TEST(DeviceSettingsRecord, PasswordThatWouldReadBackChangedIsNotKept) {
    // Each of these passwords would come back different after a write and read of the profile
    // text. setPassword stores none of them, and the earlier "old" is gone as well.
    for (const char* password : {"a//b", "line\nfeed", "padded ", "padded\t"}) {
        DeviceSettings settings("D");
        settings.setPassword("old");
        settings.setPassword(password);
        EXPECT_EQ(settings.password(), "") << password;
    }
    // White space after the "=" is part of the value and stays.
    DeviceSettings settings("D");
    // A leading blank survives the round trip, unlike the trailing space and tab above.
    settings.setPassword(" leading");
    EXPECT_EQ(settings.password(), " leading");
}

// Only the section whose name matches "DEV1" exactly is taken. "[OTHER]" and the differently cased
// "[dev1]" are dropped, and the output lines end in CR LF.
TEST(DeviceSettingsRecord, ResolverTextHasCrLfLinesAndIsEmptyWithoutEntries) {
    DeviceSettings settings("DEV1");
    EXPECT_EQ(settings.resolverText(), "");
    settings.takeResolverText(
        "[OTHER]\r\nalias=9.9.9.9\r\n[DEV1]\r\nalias=127.0.0.5\r\nlastknownip=127.0.0.5\r\n[dev1]\r\nx=y\r\n");
    EXPECT_EQ(settings.resolverText(), "[DEV1]\r\nalias=127.0.0.5\r\nlastknownip=127.0.0.5\r\n");

    // Taking a text replaces the whole section; a text without the device's
    // section leaves it empty.
    settings.takeResolverText("[DEV1]\nalias=10.0.0.1\n");
    // Input with LF line ends comes back with CR LF line ends.
    EXPECT_EQ(settings.resolverText(), "[DEV1]\r\nalias=10.0.0.1\r\n");
    settings.takeResolverText("[OTHER]\nalias=1.1.1.1\n");
    EXPECT_EQ(settings.resolverText(), "");
    // -1 shows the IPResolver section itself is gone, not merely emptied.
    EXPECT_EQ(settings.profile().keyCount("IPResolver"), -1);
}

// The tunnel value is kept as text in the TUNNEL section. A second record reads that text back and
// must yield an equal variant.
TEST(DeviceSettingsRecord, TunnelValueRoundTripsThroughTheProfileText) {
    XmlRpcVariant tunnelSettings;
    // "<" and "&" in the strings check that markup characters survive the stored text.
    tunnelSettings["Address"].asString() = "remote.example <1>";
    tunnelSettings["ProxyPort"].asInt() = 3128;
    tunnelSettings["ProxyPwd"].asString() = "p&w";
    DeviceSettings settings("DEV2");
    ASSERT_TRUE(settings.setTunnel(tunnelSettings));

    DeviceSettings reread("DEV2");
    // The second record starts from the first record's written text, as a record read from storage
    // would.
    reread.profile().readText(std::string_view(settings.profile().writeText()));
    XmlRpcVariant out;
    ASSERT_TRUE(reread.tunnel(out));
    EXPECT_EQ(out, tunnelSettings);

    // An unset value deletes the section and succeeds.
    EXPECT_TRUE(settings.setTunnel(XmlRpcVariant()));
    // Setting an unset variant removes the TUNNEL section, and tunnel() then fails and leaves its
    // output unset.
    EXPECT_EQ(settings.profile().keyCount("TUNNEL"), -1);
    EXPECT_FALSE(settings.tunnel(out));
    EXPECT_FALSE(out.isSet());
}

TEST(DeviceSettingsRecord, TunnelTextThatCannotBeStoredAsOneLineIsRefused) {
    // Each address makes setTunnel fail. The failure also removes the section written by the
    // earlier successful call, as keyCount -1 shows.
    for (const char* address : {"line\nfeed", "http://proxy.local"}) {
        DeviceSettings settings("DEV3");
        XmlRpcVariant earlier;
        earlier["Address"].asString() = "kept before";
        ASSERT_TRUE(settings.setTunnel(earlier));
        XmlRpcVariant value;
        value["ProxyAddr"].asString() = address;
        EXPECT_FALSE(settings.setTunnel(value)) << address;
        EXPECT_EQ(settings.profile().keyCount("TUNNEL"), -1) << address;
    }
}

TEST(DeviceSettingsRecord, UnreadableTunnelTextIsNoValue) {
    // The cases are empty text, a boolean outside 0 and 1, text without markup, and a struct cut
    // off midway. None reads as a value, and the output stays unset.
    for (const char* text : {"", "<value><boolean>2</boolean></value>", "plain", "<value><struct><member>"}) {
        DeviceSettings settings("DEV4");
        settings.profile().setValue("TUNNEL", "Data", text, true);
        XmlRpcVariant out;
        EXPECT_FALSE(settings.tunnel(out)) << text;
        EXPECT_FALSE(out.isSet());
    }
}

}  // namespace
