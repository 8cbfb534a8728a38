// The commands of kvt. Each add function declares its subcommand with its
// arguments and help text, and the action that runs it after parsing; the
// action throws Failure (exit 1) or UsageError (exit 2).
#ifndef KVT_COMMANDS_H
#define KVT_COMMANDS_H

#include <functional>
#include <vector>

#include <CLI/CLI.hpp>

#include "tool_context.h"

namespace kvt::tool {

struct Command {
    CLI::App* app;
    std::function<void(Output&)> run;
};
using CommandList = std::vector<Command>;

void addSearchCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands);
void addStatusCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands);
void addMemoryCommands(CLI::App& app, const GlobalOptions& options, CommandList& commands);
void addFileCommands(CLI::App& app, const GlobalOptions& options, CommandList& commands);
void addFirmwareCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands);
void addCallCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands);
void addStreamCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands);
void addAdminCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands);
void addPasswordCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands);

// The fixed-size text field `field` up to its first NUL (or whole), without
// the padding blanks of NetBIOS names.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    while (length > 0 && field[length - 1] == ' ') --length;
    return std::string(field, length);
}

}  // namespace kvt::tool

#endif
