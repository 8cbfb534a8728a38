// The relay's command line: what the network access library passes, and our
// own options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relay_options.h"

namespace {

using kvt::remote::parseRelayOptions;
using Args = std::vector<std::string>;

TEST(RelayOptions, TakesTheLibrarysCommandLine) {
    std::string error;
    // Both "--proxyport" and the single-dash "-proxypassword" are accepted, and -f turns on
    // allowFtp.
    const auto options = parseRelayOptions({"-s", "dev host", "-l", "127.0.0.9", "-p", "digest", "-f", "-P", "proxy",
                                            "--proxyport", "3128", "--proxyuser", "u s", "-proxypassword", "p w", "-r",
                                            "/var/lib/kvt/kvt REMOTE/"},
                                           error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->remote, "dev host");
    EXPECT_EQ(options->local, "127.0.0.9");
    EXPECT_EQ(options->password, "digest");
    EXPECT_TRUE(options->allowFtp);
    EXPECT_EQ(options->proxy, "proxy");
    EXPECT_EQ(options->proxyPort, 3128);
    EXPECT_EQ(options->proxyUser, "u s");
    EXPECT_EQ(options->proxyPassword, "p w");
    EXPECT_EQ(options->reportFolder, "/var/lib/kvt/kvt REMOTE/");
    // Without --ports the TCP ports are 1200 and 1201. The datagram port then defaults to the
    // first of them.
    EXPECT_EQ(options->tcpPorts, (std::vector<std::uint16_t>{1200, 1201}));
    EXPECT_EQ(options->datagramPort(), 1200);
}

TEST(RelayOptions, OwnPortOptions) {
    std::string error;
    // --ports keeps the given order, including a port below 1024. --udp-port replaces the datagram
    // default.
    const auto options = parseRelayOptions({"-s", "d", "--ports", "4000,4001,21", "--udp-port", "4005"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->tcpPorts, (std::vector<std::uint16_t>{4000, 4001, 21}));
    EXPECT_EQ(options->datagramPort(), 4005);
    // The result is dereferenced directly, so --help alone must parse without the device option
    // that other command lines require.
    EXPECT_TRUE(parseRelayOptions({"--help"}, error)->help);
}

TEST(RelayOptions, RefusesWhatItCannotUse) {
    // Each command line is missing something required or has a bad value: a missing device,
    // missing value, unknown option, proxy without port, port out of range or not a number, an
    // empty, repeated or zero port.
    const Args cases[] = {
        {},
        {"-l", "127.0.0.1"},                             // no device
        {"-s"},                                          // value missing
        {"-s", "d", "-x", "1"},                          // unknown option
        {"-s", "d", "-P", "proxy"},                      // proxy without port
        {"-s", "d", "-P", "p", "--proxyport", "65536"},  // port out of range
        {"-s", "d", "-P", "p", "--proxyport", "-1"},
        {"-s", "d", "-P", "p", "--proxyport", "80x"},
        {"-s", "d", "--ports", ""},
        {"-s", "d", "--ports", "1200,,1201"},
        {"-s", "d", "--ports", "1200,1200"},
        {"-s", "d", "--ports", "0"},
        {"-s", "d", "--udp-port", "0"},
    };
    for (const Args& arguments : cases) {
        std::string error;
        // Every refusal must also explain itself in error.
        EXPECT_FALSE(parseRelayOptions(arguments, error)) << testing::PrintToString(arguments);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
