/*
 * Turns kvt-reg's arguments into a RegOptions. The first argument picks the command. The rest are
 * scanned once for --machine, at most one value option (set only) and the positional KEY and NAME,
 * whose counts are checked per command at the end. Value options become the bytes the store keeps:
 * a string with a trailing NUL, hex pairs as raw bytes, or a dword as four little-endian bytes.
 * Every rejection goes through fail, which fills the caller's error text and returns no options.
 */
#include "reg_options.h"

#include <cerrno>
#include <cstdlib>

namespace kvtreg {
namespace {

// Lets each rejection be written as a single return statement.
std::optional<RegOptions> fail(std::string& error, std::string text) {
    error = std::move(text);
    return std::nullopt;
}

// Accepts digits of either case; -1 marks any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const char* usageText() {
    return R"(Usage: kvt-reg COMMAND [--machine] KEY [NAME] [VALUE]

Reads and writes the registry store of the device link system: the user hive
(default) or, with --machine, the machine hive. KEY is a path of key names
separated by backslashes, e.g. "Software\kvt Measurement and Control\kvt DEVICES"
(quote it for the shell); names compare without regard to ASCII case. NAME ""
is the key's default value.

Commands:
  query [--machine] KEY [NAME]
      Prints the value: a text as it is, binary data as hexadecimal digits, a
      32-bit value in decimal. Without NAME: the default value.
  set [--machine] KEY NAME (--string TEXT | --binary HEX | --dword N)
      Creates the key if needed and stores the value (N: decimal or 0x...).
  delete [--machine] KEY NAME
      Deletes the value.
  list [--machine] KEY
      One line per value, in the order they were created: NAME, TYPE (string,
      binary, dword) and the value as query prints it, separated by tabs.
  --help
      This text.

Hive files: the user hive is $KVT_REGISTRY_USER, else
$XDG_CONFIG_HOME/kvt/registry.db, else ~/.config/kvt/registry.db; the machine
hive is $KVT_REGISTRY_MACHINE, else /var/lib/kvt/registry.db.

Exit status: 0 when done; 1 when the store refused (missing key or value,
no access, locked too long); 2 for a wrong command line.
)";
}

std::optional<std::vector<uint8_t>> parseHex(const std::string& text) {
    // An odd length cannot form whole bytes. An empty text passes and gives no bytes.
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "1F" gives 1 << 4 | 15 = 31.
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

std::optional<uint32_t> parseDword(const std::string& text) {
    // A bare "0x" is not taken as hex, because the length must exceed 2, so it then fails the
    // decimal check.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // This check rejects signs, spaces and anything else before strtoull sees the text, since
    // strtoull would itself accept leading whitespace or a minus.
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                              std::string::npos) {
        return std::nullopt;
    }
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    // errno catches values beyond unsigned long long, and the comparison catches the rest:
    // "4294967296" fails, while "0xFFFFFFFF" gives 4294967295.
    if (errno != 0 || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<RegOptions> parseCommandLine(const std::vector<std::string>& arguments, std::string& error) {
    RegOptions options;
    if (arguments.empty()) return fail(error, "a command is needed");
    const std::string& command = arguments[0];
    // Help returns the default options, whose command is Help; anything after it is ignored.
    if (command == "--help" || command == "-h" || command == "help") return options;
    if (command == "query") {
        options.command = Command::Query;
    } else if (command == "set") {
        options.command = Command::Set;
    } else if (command == "delete") {
        options.command = Command::Delete;
    } else if (command == "list") {
        options.command = Command::List;
    } else {
        return fail(error, "unknown command '" + command + "'");
    }

    std::vector<std::string> positional;
    bool valueGiven = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Options and positional arguments may be mixed in any order after the command, and
        // --machine may repeat.
        if (argument == "--machine") {
            options.hive = KVT_HKEY_LOCAL_MACHINE;
        } else if (argument == "--string" || argument == "--binary" || argument == "--dword") {
            if (options.command != Command::Set) return fail(error, argument + " belongs to set");
            if (valueGiven) return fail(error, "give one value");
            if (i + 1 >= arguments.size()) return fail(error, argument + " needs a value");
            // The value is consumed here, so a value text that begins with "--" is not taken for
            // an option.
            const std::string& text = arguments[++i];
            valueGiven = true;
            if (argument == "--string") {
                options.type = KVT_REG_SZ;
                options.data.assign(text.begin(), text.end());
                // Stored with a terminating NUL, which shown in the commands cuts at.
                options.data.push_back(0);
            } else if (argument == "--binary") {
                const auto bytes = parseHex(text);
                if (!bytes) return fail(error, "--binary needs hexadecimal digits in pairs");
                options.type = KVT_REG_BINARY;
                options.data = *bytes;
            } else {
                const auto number = parseDword(text);
                if (!number) return fail(error, "--dword needs a number from 0 to 4294967295");
                options.type = KVT_REG_DWORD;
                // Least significant byte first: 258 is stored as 02 01 00 00.
                for (int shift = 0; shift < 32; shift += 8) options.data.push_back(static_cast<uint8_t>(*number >> shift));
            }
        } else if (argument.size() > 2 && argument.rfind("--", 0) == 0) {
            return fail(error, "unknown option '" + argument + "'");
        } else {
            positional.push_back(argument);
        }
    }

    // Allowed positional counts: query 1 or 2, list exactly 1, set and delete exactly 2.
    const bool needsName = options.command == Command::Set || options.command == Command::Delete;
    const std::size_t most = options.command == Command::List ? 1 : 2;
    const std::size_t least = needsName ? 2 : 1;
    if (positional.size() < least || positional.size() > most) {
        return fail(error, needsName ? "KEY and NAME are needed" : "KEY is needed (and for query at most a NAME)");
    }
    if (options.command == Command::Set && !valueGiven) return fail(error, "set needs --string, --binary or --dword");
    options.key = positional[0];
    // Without NAME the name stays "", which selects the key's default value.
    if (positional.size() > 1) options.name = positional[1];
    return options;
}

}  // namespace kvtreg
