// The commands of fixwell-cli over the tool's actions; each returns the
// program's exit status.
#ifndef FIXWELL_CLI_COMMANDS_H
#define FIXWELL_CLI_COMMANDS_H

#include <cstdio>

#include "cli_options.h"
#include "fixtool/action_clock.h"
#include "fixtool/tool_log.h"

namespace fixwell::cli {

inline constexpr int kExitPassed = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Terminal {
    std::FILE* in;
    std::FILE* out;
};

int runCommand(const CliOptions& options, fixtool::ToolLog& log, fixtool::ActionClock& clock,
               Terminal terminal);

}  // namespace fixwell::cli

#endif
