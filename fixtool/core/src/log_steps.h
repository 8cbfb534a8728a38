// The log messages the device actions write: a text, a text with a result
// code ("%i!\n"), a text around a name.
#ifndef FIXTOOL_SRC_LOG_STEPS_H
#define FIXTOOL_SRC_LOG_STEPS_H

#include <cstdint>
#include <string_view>

#include "fixtool/tool_log.h"

namespace fixtool {

inline void logText(ToolLog& log, std::string_view text) {
    log.beginMessage().append(text).write();
}

// Failures are logged this way; the run report (if any) keeps the last one of
// the current device.
inline void logCode(ToolLog& log, std::string_view text, std::int32_t code) {
    log.beginMessage().append(text).appendFormat("%i!\n", code).write();
    if (RunReport* report = log.runReport()) {
        report->noteFailure(text, code);
    }
}

// An action on the current device, for the run report (if any).
inline void noteAction(ToolLog& log, std::string_view action) {
    if (RunReport* report = log.runReport()) {
        report->noteAction(action);
    }
}

// head + name + tail, e.g. "Trying to fix device " + name + "!\n".
inline void logNamed(ToolLog& log, std::string_view head, std::string_view name, std::string_view tail) {
    log.beginMessage().append(head).append(name).append(tail).write();
}

// The bare separator line, written without a prefix.
inline void logSeparator(ToolLog& log) {
    log.logMessage("\n");
}

}  // namespace fixtool

#endif
