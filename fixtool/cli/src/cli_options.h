// The command line of fixwell-cli: one command and its arguments.
#ifndef FIXWELL_CLI_OPTIONS_H
#define FIXWELL_CLI_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

namespace fixwell::cli {

enum class Command { Help, Search, Fix, FixRemote, FixFiles, RestoreFlash };

// How the questions of a remote fix are answered.
enum class Answers { AskOnTerminal, AlwaysYes, AlwaysNo };

struct CliOptions {
    Command command = Command::Help;
    bool preselect = false;          // search
    std::vector<std::string> names;  // fix: network names; fix-remote, restore-flash: the one name or address
    std::string path;                // fix-files; restore-flash: the backup file
    bool force = false;              // restore-flash: also a file without a known program image
    Answers answers = Answers::AskOnTerminal;
    std::string devicePort = "1200";  // --port: where the devices listen (simulated ones may elsewhere)
    std::optional<std::string> jsonPath;  // --json: the report's file, "-" for standard output
};

// The command's name on the command line ("fix-remote").
const char* commandName(Command command);

// The options, or none with `error` telling what is wrong.
std::optional<CliOptions> parseCommandLine(const std::vector<std::string>& arguments, std::string& error);

// The text of --help.
const char* usageText();

}  // namespace fixwell::cli

#endif
