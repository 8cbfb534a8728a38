// The machine-readable report of one fixwell-cli run (--json FILE): one JSON
// document with the tool version, start and end time, the log file and an
// entry per device (or firmware file).
#ifndef FIXWELL_JSON_REPORT_H
#define FIXWELL_JSON_REPORT_H

#include <string>

#include "fixtool/run_report.h"
#include "fixtool/wall_clock.h"

namespace fixwell::cli {

struct RunFrame {
    std::string command;  // "search", "fix", "fix-remote", "fix-files"
    fixtool::LocalDateTime start;
    fixtool::LocalDateTime end;
    int exitStatus = 0;
};

// The document, indented by two blanks.
std::string jsonReport(const RunFrame& frame, const fixtool::RunReport& report);

// Writes `text` to `path` ("-": standard output); false when it cannot.
bool writeJsonReport(const std::string& path, const std::string& text);

}  // namespace fixwell::cli

#endif
