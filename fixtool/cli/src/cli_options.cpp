/*
 * Turns fixwell-cli's argument vector into CliOptions, or fails with one error text.
 * parseCommandLine first takes --port and --json with their values out of the arguments, wherever
 * they stand. It then reads the first remaining argument as the command and checks the rest
 * against that command's own rules. A --help or -h anywhere wins over everything else and yields
 * the default Help command. usageText gives the help text, and commandName gives the command's
 * spelling for the report.
 */
#include "cli_options.h"

namespace fixwell::cli {
namespace {

// The same limit as the remote dialog's field, applied to the names of fix-remote and
// restore-flash.
constexpr std::size_t kMaxRemoteNameLength = 255;

bool isOption(const std::string& argument) {
    // A lone "-" is not an option, so it can stand as a name or as --json's standard output.
    return argument.size() > 1 && argument[0] == '-';
}

// Sets error and returns none, so each rule can end parsing with a single return.
std::optional<CliOptions> fail(std::string& error, std::string text) {
    error = std::move(text);
    return std::nullopt;
}

// A decimal port number 1..65535.
bool isPortText(const std::string& text) {
    // Allowing at most five digits keeps stoul far from overflow; "0", "00000" and "65536" pass
    // this text check but fail the range check below.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long port = std::stoul(text);
    return port >= 1 && port <= 65535;
}

}  // namespace

const char* usageText() {
    return R"(Usage: fixwell-cli COMMAND [ARGUMENTS]

The maintenance tool's actions for terminals and scripts. Every step is
printed as the tool log writes it; the log file lies beside libkltcp20.so.
Run it where the devices are reachable (simulated ones: inside
scripts/isolated.sh).

Commands:
  search [--preselect]
      Fill the device list from "DeviceList.txt" beside libkltcp20.so or by a
      network search, detect each device's state and print the device table
      (device name, network name, state, checked). --preselect checks every
      row whose state is "Fix required!".
  fix NAME...
      "Fix selected devices" for the named devices (network names, as the
      table shows them): searches, checks the named rows and fixes them, up to
      five tries each, then prints the table. A named device that the search
      does not find, or whose state is not "Fix required!" or "OK!", fails.
  fix-remote NAME_OR_ADDRESS [--yes | --no]
      "Fix by DNS name or IP address" for one device. --yes or --no answers
      every question of the fix (stop a running measurement, start the
      selfstart); without them each question is asked on the terminal, and
      no answer (end of input) counts as No.
  fix-files PATH
      "Select and fix firmware files": fixes the affected KLB files
      (DADspDAB4k.klb, Klc54prg.klb) in the folder of PATH.
  restore-flash NAME_OR_ADDRESS FILE [--force]
      Writes a flash backup file (FILE, as a fix writes it beside its log
      file before it first erases a device's program sector:
      NAME_<date>_<time>_flash.bin) back into the device's program sector:
      erase, write and verify, after a backup of what the sector holds now.
      A file that is not exactly 0x8000 words is refused; so is one in which
      neither the defect nor its fix is found, unless --force is given.
      Nothing is sent to the device before the file was read and checked.
  --help
      This text.

Options of every command:
  --port N
      The devices' TCP and UDP port (default 1200), e.g. for simulated
      devices served on another port.
  --json FILE
      (search, fix, fix-remote, fix-files) Also writes a JSON report of the
      run to FILE, or to standard output for "-" (the steps and the table then
      go to standard error): tool version, start and end time, log file, and
      per device (per file) its names, address, device type, firmware version
      text, state before, what was done, outcome, failure code and text and
      the flash backup file written. The exit status is the same as without
      it, except that a report that cannot be written makes it 1.

Exit status: 0 when every device (fix-files: every file) passed, search: when
it ran, restore-flash: when the flash verified as the file; 1 when a device
or file failed or the backup file was refused; 2 for a wrong command line.
)";
}

std::optional<CliOptions> parseCommandLine(const std::vector<std::string>& givenArguments,
                                           std::string& error) {
    CliOptions options;
    // --port N and --json FILE may stand anywhere.
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < givenArguments.size(); ++i) {
        // A --port or --json at the very end has no value and fails.
        const bool hasValue = i + 1 < givenArguments.size();
        if (givenArguments[i] == "--port") {
            if (!hasValue || !isPortText(givenArguments[i + 1])) {
                return fail(error, "--port needs a port number 1..65535");
            }
            // The value is stored through stoul, so leading zeros vanish: "--port 01300" gives
            // "1300". A repeated --port keeps the last one.
            options.devicePort = std::to_string(std::stoul(givenArguments[++i]));
        } else if (givenArguments[i] == "--json") {
            // "-" is standard output, not an option.
            if (!hasValue || givenArguments[i + 1].empty() || isOption(givenArguments[i + 1])) {
                return fail(error, "--json needs a file name, or - for standard output");
            }
            // A repeated --json keeps the last file.
            options.jsonPath = givenArguments[++i];
        } else {
            // The other arguments keep their order, so "--json r.json fix a" and "fix a --json
            // r.json" give the same command.
            arguments.push_back(givenArguments[i]);
        }
    }
    if (arguments.empty()) {
        return fail(error, "a command is required");
    }
    const std::string& command = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // options.command is still Help here, so runCommand prints the usage and ignores any --json.
    if (command == "--help" || command == "-h" || command == "help") {
        return options;
    }
    for (const std::string& argument : rest) {
        // A help flag after any command, as in "fix --help", also returns Help before that
        // command's checks run.
        if (argument == "--help" || argument == "-h") {
            return options;
        }
    }

    if (command == "search") {
        options.command = Command::Search;
        for (const std::string& argument : rest) {
            // Only --preselect is taken, and repeating it is harmless.
            if (argument != "--preselect") {
                return fail(error, "search: unexpected argument '" + argument + "'");
            }
            options.preselect = true;
        }
    } else if (command == "fix") {
        options.command = Command::Fix;
        for (const std::string& argument : rest) {
            // A name that starts with '-' is refused, except a lone "-".
            if (isOption(argument)) {
                return fail(error, "fix: unknown option '" + argument + "'");
            }
            options.names.push_back(argument);
        }
        if (options.names.empty()) {
            return fail(error, "fix: at least one network name is required");
        }
    } else if (command == "fix-remote") {
        options.command = Command::FixRemote;
        for (const std::string& argument : rest) {
            if (argument == "--yes" || argument == "--no") {
                const Answers answers = argument == "--yes" ? Answers::AlwaysYes : Answers::AlwaysNo;
                // Repeating the same flag is allowed; only the opposite flag after one is refused.
                if (options.answers != Answers::AskOnTerminal && options.answers != answers) {
                    return fail(error, "fix-remote: --yes and --no exclude each other");
                }
                options.answers = answers;
            } else if (isOption(argument)) {
                return fail(error, "fix-remote: unknown option '" + argument + "'");
            } else {
                options.names.push_back(argument);
            }
        }
        // Both zero names and two names fail, e.g. "fix-remote a b".
        if (options.names.size() != 1) {
            return fail(error, "fix-remote: exactly one DNS name or IP address is required");
        }
        // As the dialog's field: not empty, at most 255 characters.
        if (options.names.front().empty()) {
            return fail(error, "fix-remote: DNS name or IP adresse required!");
        }
        if (options.names.front().size() > kMaxRemoteNameLength) {
            return fail(error, "fix-remote: the name or address has more than 255 characters");
        }
    } else if (command == "fix-files") {
        options.command = Command::FixFiles;
        // A path that starts with '-' is read as a stray option, while a lone "-" passes as the
        // path.
        if (rest.size() != 1 || isOption(rest.front())) {
            return fail(error, "fix-files: exactly one path is required");
        }
        options.path = rest.front();
    } else if (command == "restore-flash") {
        options.command = Command::RestoreFlash;
        std::vector<std::string> operands;
        for (const std::string& argument : rest) {
            // --force may stand before, between or after the two operands.
            if (argument == "--force") {
                options.force = true;
            } else if (isOption(argument)) {
                return fail(error, "restore-flash: unknown option '" + argument + "'");
            } else {
                operands.push_back(argument);
            }
        }
        // The operands keep their order, first the name or address and then the backup file, and
        // empty strings are refused.
        if (operands.size() != 2 || operands[0].empty() || operands[1].empty()) {
            return fail(error, "restore-flash: a DNS name or IP address and a backup file are required");
        }
        if (operands[0].size() > kMaxRemoteNameLength) {
            return fail(error, "restore-flash: the name or address has more than 255 characters");
        }
        options.names.push_back(operands[0]);
        options.path = operands[1];
    } else {
        return fail(error, "unknown command '" + command + "'");
    }
    // Checked only now because --json was taken in the first pass; like every parse error, this
    // ends in exit 2 in main.
    if (options.jsonPath && options.command == Command::RestoreFlash) {
        return fail(error, "--json is taken by search, fix, fix-remote and fix-files");
    }
    return options;
}

// Gives the spellings the parser accepts, which become the JSON report's command; Help, and any
// value outside the cases, falls through to "help".
const char* commandName(Command command) {
    switch (command) {
        case Command::Search:
            return "search";
        case Command::Fix:
            return "fix";
        case Command::FixRemote:
            return "fix-remote";
        case Command::FixFiles:
            return "fix-files";
        case Command::RestoreFlash:
            return "restore-flash";
        case Command::Help:
            break;
    }
    return "help";
}

}  // namespace fixwell::cli
