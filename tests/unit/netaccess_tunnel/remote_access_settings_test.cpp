// Reading tunnel settings from XML text and the argument vector built from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tunnel/remote_access_settings.h"

namespace {

using netvan::TunnelCommand;
using Args = std::vector<std::string>;

const std::string kProgram = "/opt/kvt remote/kvt-remote-access";

// Builds one struct member whose value text already carries its type tag, e.g. member("ProxyPort",
// "<i4>3128</i4>").
std::string member(const std::string& name, const std::string& typedValue) {
    return "<member><name>" + name + "</name><value>" + typedValue + "</value></member>";
}
std::string str(const std::string& text) { return "<string>" + text + "</string>"; }
// Wraps members in the top-level struct value that every accepted case hands to
// readRemoteAccessSettings.
std::string structOf(const std::string& members) { return "<value><struct>" + members + "</struct></value>"; }

const std::string kMinimal = member("RemoteAddr", str("device.example")) + member("LocalAddr", str("0.0.0.0"));

// The arguments and input fields are checked only when the result is 0; a refusal must leave the
// command empty.
struct BuildCase {
    const char* what;
    std::string xml;
    std::int32_t result;
    Args arguments;  // after the program path
    std::string input;
};

class BuildCommand : public testing::TestWithParam<BuildCase> {};

// The result of readRemoteAccessSettings is not checked, so malformed, empty, deeply nested or
// oversized text still reaches buildTunnelCommand. That function must then return -6 and leave
// both the arguments and the input empty.
TEST_P(BuildCommand, GivesTheArgumentsOrRefuses) {
    const BuildCase& test = GetParam();
    KvtXmlRpc::XmlRpcVariant settings;
    netvan::readRemoteAccessSettings(test.xml, settings);
    TunnelCommand command;
    ASSERT_EQ(netvan::buildTunnelCommand(settings, kProgram, command), test.result);
    if (test.result != 0) {
        EXPECT_TRUE(command.empty() && command.input.empty());
        return;
    }
    // On success the first argument is always the program path passed in, and the case's options
    // follow it.
    Args expected{kProgram};
    expected.insert(expected.end(), test.arguments.begin(), test.arguments.end());
    EXPECT_EQ(command.arguments, expected);
    EXPECT_EQ(command.input, test.input);
}

// Used as the device password. With PasswordOnStdin it goes to input with a line feed appended,
// and the argument after "-p" becomes "-".
const std::string kDigest = "0123456789abcdef0123456789abcdef";

// The mapping the cases pin down is: -s remote, -l local, -p password, -f AllowFTP, -P proxy
// address, --proxyport, --proxyuser, -proxypassword. An empty ProxyAddr stops reading, so a bad
// ProxyPort after it is ignored. ProxyPort must be an i4 from 0 to 65535, and wrong types are
// refused. Cases are named by index because their descriptions hold blanks.
INSTANTIATE_TEST_SUITE_P(
    Settings, BuildCommand,
    testing::Values(
        BuildCase{"minimal: any local address is left out", structOf(kMinimal), 0, {"-s", "device.example"}, ""},
        BuildCase{"every option, values with blanks and quotes stay one argument",
                  structOf(member("RemoteAddr", str("my \"dev\" host")) + member("LocalAddr", str("127.0.0.9")) +
                           member("DevicePwd", str(kDigest)) + member("AllowFTP", "<boolean>1</boolean>") +
                           member("ProxyAddr", str("proxy host")) + member("ProxyPort", "<i4>3128</i4>") +
                           member("ProxyUser", str("a b")) + member("ProxyPwd", str("p; rm -rf /"))),
                  0,
                  {"-s", "my \"dev\" host", "-l", "127.0.0.9", "-p", kDigest, "-f", "-P", "proxy host",
                   "--proxyport", "3128", "--proxyuser", "a b", "-proxypassword", "p; rm -rf /"},
                  ""},
        BuildCase{"an empty proxy address ends the line: later members are not even read",
                  structOf(kMinimal + member("ProxyPort", str("not a number"))), 0, {"-s", "device.example"}, ""},
        BuildCase{"proxy port bounds", structOf(kMinimal + member("ProxyAddr", str("p")) + member("ProxyPort", "<i4>65535</i4>")),
                  0, {"-s", "device.example", "-P", "p", "--proxyport", "65535"}, ""},
        BuildCase{"password on standard input",
                  structOf(kMinimal + member("DevicePwd", str(kDigest)) +
                           member("PasswordOnStdin", "<boolean>1</boolean>")),
                  0, {"-s", "device.example", "-p", "-"}, kDigest + "\n"},
        BuildCase{"proxy port above 65535", structOf(kMinimal + member("ProxyAddr", str("p")) + member("ProxyPort", "<i4>65536</i4>")),
                  -6, {}, ""},
        BuildCase{"negative proxy port", structOf(kMinimal + member("ProxyAddr", str("p")) + member("ProxyPort", "<i4>-1</i4>")),
                  -6, {}, ""},
        BuildCase{"proxy port as a string", structOf(kMinimal + member("ProxyAddr", str("p")) + member("ProxyPort", str("80"))),
                  -6, {}, ""},
        BuildCase{"missing remote address", structOf(member("LocalAddr", str("0.0.0.0"))), -6, {}, ""},
        BuildCase{"empty local address", structOf(member("RemoteAddr", str("d")) + member("LocalAddr", str(""))), -6, {}, ""},
        BuildCase{"remote address of the wrong type", structOf(member("RemoteAddr", "<i4>1</i4>") + member("LocalAddr", str("0.0.0.0"))),
                  -6, {}, ""},
        BuildCase{"AllowFTP as an int", structOf(kMinimal + member("AllowFTP", "<i4>1</i4>")), -6, {}, ""},
        BuildCase{"PasswordOnStdin of the wrong type",
                  structOf(kMinimal + member("DevicePwd", str("x")) + member("PasswordOnStdin", str("yes"))), -6, {}, ""},
        BuildCase{"not a struct", "<value><array><data></data></array></value>", -6, {}, ""},
        BuildCase{"malformed text", "<value><struct><member><name>RemoteAddr", -6, {}, ""},
        BuildCase{"empty text", "", -6, {}, ""},
        BuildCase{"deeply nested", std::string(5000, '<') + "value>", -6, {}, ""},
        BuildCase{"huge", structOf(kMinimal + member("Padding", str(std::string(70 * 1024, 'x')))), -6, {}, ""}),
    [](const testing::TestParamInfo<BuildCase>& row) { return "case" + std::to_string(row.index); });

// The defaults hold all eight regular members but no PasswordOnStdin, so by default the password
// travels on the command line.
TEST(RemoteAccessSettings, DefaultsHaveEveryMember) {
    const KvtXmlRpc::XmlRpcVariant settings = netvan::defaultRemoteAccessSettings();
    for (const char* name : {"RemoteAddr", "LocalAddr", "DevicePwd", "AllowFTP", "ProxyAddr", "ProxyPort",
                             "ProxyUser", "ProxyPwd"})
        EXPECT_TRUE(settings.containsMember(name)) << name;
    EXPECT_FALSE(settings.containsMember("PasswordOnStdin"));
}

// buildTunnelCommand does not check the program path. An empty path still yields 0 and becomes the
// first argument; startTunnelProcess is where it is refused, with -5.
TEST(RemoteAccessSettings, AnEmptyProgramPathStillBuildsButCannotStart) {
    KvtXmlRpc::XmlRpcVariant settings;
    ASSERT_TRUE(netvan::readRemoteAccessSettings(structOf(kMinimal), settings));
    TunnelCommand command;
    EXPECT_EQ(netvan::buildTunnelCommand(settings, "", command), 0);
    EXPECT_EQ(command.arguments, (Args{"", "-s", "device.example"}));
}

}  // namespace
