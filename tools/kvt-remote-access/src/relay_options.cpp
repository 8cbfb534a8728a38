/*
 * Turns the tool's argument vector into RelayOptions. Each option and each value is its own
 * argument, and an option that takes a value consumes the argument after it. Port values are
 * checked by parsePort and parsePortList as they arrive. Rules that depend on several options (a
 * device is required, a proxy needs a port) are checked only after the loop, so options may come
 * in any order. relayUsage supplies the matching help text.
 */
#include "relay_options.h"

#include <charconv>
#include <set>

namespace kvt::remote {

namespace {

// Accepts only plain decimal digits that fill the whole text: from_chars into an unsigned rejects
// "", "-1" and "+5", the end check rejects "80x", and "65536" parses but fails the range test.
// Zero passes only when allowZero is set, and `port` is left untouched on any failure.
bool parsePort(const std::string& text, std::uint16_t& port, bool allowZero) {
    unsigned value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc{} || end != text.data() + text.size() || value > 65535 || (value == 0 && !allowZero))
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Splits at every comma, including the last one. "1200,1201" yields pieces at 0..4 and 5..9, then
// at becomes 10 and the loop stops. Empty text, an empty piece ("1200,,1201") or a trailing comma
// ("1200,", whose last pass reads "" at the end) fails parsePort. A repeated port fails the insert
// into `seen`.
bool parsePortList(const std::string& text, std::vector<std::uint16_t>& ports) {
    ports.clear();
    std::set<std::uint16_t> seen;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        std::uint16_t port = 0;
        if (!parsePort(text.substr(at, comma - at), port, false) || !seen.insert(port).second) return false;
        ports.push_back(port);
        at = comma + 1;
    }
    return !ports.empty();
}

}  // namespace

// A later repeat of an option overwrites the earlier value, and --ports replaces the whole list.
std::optional<RelayOptions> parseRelayOptions(const std::vector<std::string>& arguments, std::string& error) {
    RelayOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Help returns at once with whatever was parsed so far, before later arguments and the -s
        // check: "-h --bogus" succeeds.
        if (option == "-h" || option == "--help") {
            options.help = true;
            return options;
        }
        // The only option without a value; every other known option must appear in kWithValue.
        if (option == "-f") {
            options.allowFtp = true;
            continue;
        }
        static const std::set<std::string> kWithValue = {"-s", "-l", "-p", "-P", "--proxyport", "--proxyuser",
                                                         "-proxypassword", "--proxypassword", "-r", "--ports",
                                                         "--udp-port"};
        if (kWithValue.count(option) == 0) {
            error = "unknown option " + option;
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            error = "option " + option + " needs a value";
            return std::nullopt;
        }
        // The next argument is taken verbatim even when it starts with '-', so "-p -" sets the
        // password to "-".
        const std::string& value = arguments[++i];
        if (option == "-s") {
            options.remote = value;
        } else if (option == "-l") {
            options.local = value;
        } else if (option == "-p") {
            options.password = value;
        } else if (option == "-P") {
            options.proxy = value;
        } else if (option == "--proxyport") {
            // Zero is accepted here; together with -P it is rejected after the loop.
            if (!parsePort(value, options.proxyPort, true)) {
                error = "--proxyport takes 0 to 65535";
                return std::nullopt;
            }
        } else if (option == "--proxyuser") {
            options.proxyUser = value;
        } else if (option == "-proxypassword" || option == "--proxypassword") {
            options.proxyPassword = value;
        } else if (option == "-r") {
            options.reportFolder = value;
        } else if (option == "--ports") {
            if (!parsePortList(value, options.tcpPorts)) {
                error = "--ports takes distinct ports 1 to 65535, separated by commas";
                return std::nullopt;
            }
        } else if (option == "--udp-port") {
            // udpPort stays empty unless a valid port is given, so datagramPort() then falls back
            // to the first TCP port.
            std::uint16_t port = 0;
            if (!parsePort(value, port, false)) {
                error = "--udp-port takes 1 to 65535";
                return std::nullopt;
            }
            options.udpPort = port;
        }
    }
    if (options.remote.empty()) {
        error = "-s (the device's address) is required";
        return std::nullopt;
    }
    // A proxy port given without -P is kept but not checked.
    if (!options.proxy.empty() && options.proxyPort == 0) {
        error = "-P needs --proxyport";
        return std::nullopt;
    }
    return options;
}

// A string literal, so the returned pointer stays valid for the whole program.
const char* relayUsage() {
    return "usage: kvt-remote-access -s DEVICE [-l LOCAL] [-p DIGEST|-] [-f]\n"
           "                         [-P PROXY --proxyport N [--proxyuser USER] [-proxypassword PASSWORD]]\n"
           "                         [-r REPORTFOLDER/] [--ports P1,P2,...] [--udp-port N]\n"
           "\n"
           "Makes the device DEVICE (host name or IPv4 address) reachable at a local\n"
           "address: TCP connections to LOCAL on each of --ports (default 1200,1201:\n"
           "the command port and the data connection port) are relayed to the same\n"
           "port of the device, and datagrams to LOCAL on --udp-port (default: the\n"
           "first of --ports) are relayed to the device, its answers back to the sender.\n"
           "\n"
           "  -l LOCAL        listen on this IPv4 address; absent or 0.0.0.0: the first\n"
           "                  free loopback address from 127.0.1.1 on\n"
           "  -p DIGEST       the device's password digest; \"-\" reads it from standard\n"
           "                  input (one line), which keeps it out of the process list.\n"
           "                  The relay passes the device's log-in through unchanged and\n"
           "                  needs no password itself.\n"
           "  -f              accepted for compatibility (file transfer uses the command port)\n"
           "  -P PROXY        TCP connections go through this HTTP proxy (CONNECT);\n"
           "  --proxyport N   its port; --proxyuser/-proxypassword: Basic authentication.\n"
           "                  Datagrams cannot pass an HTTP proxy: they always go direct.\n"
           "  -r FOLDER/      when the relay listens, it writes its local address as\n"
           "                  dotted text into FOLDER/<pid>.info (written whole or not\n"
           "                  at all), and removes it when it ends\n"
           "\n"
           "It ends cleanly on SIGTERM or SIGINT.\n";
}

}  // namespace kvt::remote
