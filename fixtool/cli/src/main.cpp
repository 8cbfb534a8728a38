// fixwell-cli: the maintenance tool's actions for terminals and scripts.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "cli_options.h"
#include "fixtool/action_clock.h"
#include "fixtool/library_directory.h"
#include "fixtool/tool_log.h"
#include "fixtool/wall_clock.h"

int main(int argc, char** argv) {
    using namespace fixwell::cli;
    try {
        // argv[0], the program's own name, is left out.
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        std::string error;
        const std::optional<CliOptions> options = parseCommandLine(arguments, error);
        if (!options) {
            std::fprintf(stderr, "fixwell-cli: %s\nTry 'fixwell-cli --help'.\n", error.c_str());
            // Any command-line error ends here with exit 2, before a ToolLog is built.
            return kExitUsage;
        }
        fixtool::SystemWallClock wallClock;
        fixtool::ToolLog log(wallClock, fixtool::deviceLinkDirectory);
        // With the report on standard output, everything else goes to standard error.
        std::FILE* out = options->jsonPath == "-" ? stderr : stdout;
        // With "--json -", out is standard error, so only the JSON document reaches standard
        // output.
        const int status = runCommand(*options, log, fixtool::systemActionClock(), Terminal{stdin, out});
        // Reached only when runCommand returns, and its status is passed on unchanged.
        log.closeToolLog();
        return status;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "fixwell-cli: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "fixwell-cli: unknown error\n");
    }
    // Any exception that escapes becomes exit 1 after its text is printed.
    return kExitFailed;
}
