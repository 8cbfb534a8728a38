// Where the tool log shows its lines: the dialog's Log list, a terminal, or a
// test. The tool log calls it on the thread that runs the action.
#ifndef FIXTOOL_LOG_SINK_H
#define FIXTOOL_LOG_SINK_H

#include <string_view>

namespace fixtool {

class LogSink {
  public:
    virtual ~LogSink() = default;

    // Removes every line shown so far.
    virtual void clearLines() = 0;
    // Appends one line (without its line feed) at the end.
    virtual void appendLine(std::string_view line) = 0;
    // Moves the caret to the last line, scrolls it into view and repaints at
    // once, so that the lines appear while the action is still running. Called
    // once after the lines of each message.
    virtual void showLastLine() = 0;
};

}  // namespace fixtool

#endif
