// kvt: the device link and network access libraries from a terminal, for
// engineers and scripts. Exit status 0 success, 1 failure, 2 usage.
#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "tool_context.h"

namespace {

using namespace kvt::tool;

// Builds the command's Output and runs it. A Failure ends through out.fail, and a UsageError is
// printed with a hint and gives kExitUsage. Any other exception reaches the catch blocks in main,
// which return kExitFailed.
int runCommand(const Command& command, const GlobalOptions& options) {
    Output out(options, command.app->get_name());
    try {
        command.run(out);
        return out.succeed();
    } catch (const Failure& failure) {
        return out.fail(failure);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "kvt %s: %s\nRun 'kvt %s --help' for more information.\n",
                     command.app->get_name().c_str(), error.what(), command.app->get_name().c_str());
        return kExitUsage;
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        CLI::App app{"kvt: devices of the kvt DEVICES family from a terminal (over libkltcp20 and libnetvan20)", "kvt"};
        app.set_version_flag("--version", KVT_TOOL_VERSION);
        // Exactly one subcommand per run; this is why the shared argument structs of get/put and
        // read/write never hold two commands' values.
        app.require_subcommand(1);
        // Lets the global options (--json, --port, --netbios) also appear after the subcommand
        // name.
        app.fallthrough();
        app.footer(
            "Exit status: 0 success, 1 failure (the message names the status code and its\n"
            "name), 2 wrong arguments. Run 'kvt COMMAND --help' for a command's arguments.\n"
            "Progress lines go to standard error, and only on a terminal.");
        GlobalOptions options;
        app.add_flag("--netbios", options.netbios,
                     "Use the NetBIOS transport instead of TCP/IP (status, read, write, firmware,\n"
                     "password)");
        app.add_option("--port", options.port, "The devices' TCP and UDP port (default 1200)")
            ->check(CLI::Range(1, 65535));
        app.add_flag("--json", options.json,
                     "Print the result as one JSON document on standard output (with \"ok\", and\n"
                     "\"error\" {code, name, message} on a failure)");
        // Every add function registers its subcommands and appends a Command whose lambda refers
        // to options; both live until main returns.
        CommandList commands;
        addSearchCommand(app, options, commands);
        addStatusCommand(app, options, commands);
        addMemoryCommands(app, options, commands);
        addFileCommands(app, options, commands);
        addFirmwareCommand(app, options, commands);
        addCallCommand(app, options, commands);
        addStreamCommand(app, options, commands);
        addAdminCommand(app, options, commands);
        addPasswordCommand(app, options, commands);
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp& help) {
            return app.exit(help);
        } catch (const CLI::CallForVersion& version) {
            return app.exit(version);
        } catch (const CLI::ParseError& error) {
            // app.exit prints the parse error; its return value is ignored so that every parse
            // error ends with kExitUsage.
            app.exit(error);
            return kExitUsage;
        }
        // Runs the single Command whose subcommand was parsed.
        for (const Command& command : commands)
            if (command.app->parsed()) return runCommand(command, options);
        return kExitUsage;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kvt: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "kvt: unknown error\n");
    }
    return kExitFailed;
}
