// The command line of kvt-remote-access: the options the network access
// library passes (each option and each value its own argument) and our own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvt::remote {

inline constexpr std::uint16_t kDeviceCommandPort = 1200;

struct RelayOptions {
    std::string remote;                 // -s: device host name or IPv4 address
    std::string local;                  // -l: local IPv4 address to listen on; "" or 0.0.0.0: pick one
    std::string password;               // -p: password digest ("-": read from standard input)
    bool allowFtp = false;              // -f: accepted; this relay has no file service of its own
    std::string proxy;                  // -P: HTTP proxy host for the TCP connections
    std::uint16_t proxyPort = 0;        // --proxyport
    std::string proxyUser;              // --proxyuser
    std::string proxyPassword;          // -proxypassword (also --proxypassword)
    std::string reportFolder;           // -r: where "<pid>.info" is written
    std::vector<std::uint16_t> tcpPorts{kDeviceCommandPort, kDeviceCommandPort + 1};  // --ports
    std::optional<std::uint16_t> udpPort;  // --udp-port; default: the first TCP port
    bool help = false;

    std::uint16_t datagramPort() const { return udpPort.value_or(tcpPorts.front()); }
};

// The options, or nothing with `error` set.
std::optional<RelayOptions> parseRelayOptions(const std::vector<std::string>& arguments, std::string& error);

// The text of --help.
const char* relayUsage();

}  // namespace kvt::remote
