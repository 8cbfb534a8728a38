// ToolLog: every step of the tool goes, line by line, to a time-stamped log
// file beside the device link library and to a log sink (the dialog's Log
// list or a terminal). Single-threaded: all calls come from the thread that
// runs the actions.
#ifndef FIXTOOL_TOOL_LOG_H
#define FIXTOOL_TOOL_LOG_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fixtool/log_file.h"
#include "fixtool/log_sink.h"
#include "fixtool/run_report.h"
#include "fixtool/wall_clock.h"

namespace fixtool {

class ToolLog;

// A log message being built: it starts with the time-stamp prefix taken when
// it was begun; write() hands the whole text to the log in one piece.
class LogMessage {
  public:
    LogMessage& append(std::string_view text);
    LogMessage& appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void write();

    const std::string& text() const noexcept { return text_; }

  private:
    friend class ToolLog;
    LogMessage(ToolLog& log, std::string prefix) : log_(log), text_(std::move(prefix)) {}

    ToolLog& log_;
    std::string text_;
};

class ToolLog {
  public:
    // The folder of the device link library, where the log files go; none when
    // it cannot be found.
    using DirectoryProvider = std::function<std::optional<std::string>()>;

    // The clock must outlive the log.
    ToolLog(const WallClock& clock, DirectoryProvider libraryDirectory);
    ~ToolLog() = default;
    ToolLog(const ToolLog&) = delete;
    ToolLog& operator=(const ToolLog&) = delete;

    // Called by every action before its first message. The first call binds
    // the sink and clears it; later calls keep the sink bound then (and its
    // lines). Then, when no log file is open, opens a new one named after the
    // current time; when that fails, the sink shows kLogFileFailedText and the
    // action goes on without a file.
    void startToolLog(LogSink& sink);
    // Closes the log file if one is open; the sink keeps its lines.
    void closeToolLog();

    // Writes the whole text to the log file (each "\n" stored as CR LF) and
    // flushes it, write errors ignored; then shows the sink lines of the text.
    void logMessage(std::string_view text);

    // Begins a message with the time-stamp prefix of now.
    LogMessage beginMessage();

    // A note for the log file only, with the time-stamp prefix; the sink keeps
    // to the steps the user follows (used for the name of a flash backup file,
    // which the summary repeats when it matters).
    void logToFileOnly(std::string_view text);

    // The folder of the log files: the open file's, else the device link
    // library's; none when it cannot be found.
    std::optional<std::string> folder() const;
    // The local date and time of the log's clock.
    LocalDateTime now() const { return clock_.now(); }

    bool fileOpen() const noexcept { return file_.isOpen(); }
    // Path of the open log file; empty when none is open.
    const std::string& filePath() const noexcept { return file_.path(); }
    // Where the actions note what they did per device (none: no notes). The
    // report must outlive its use here.
    void setRunReport(RunReport* report) noexcept { report_ = report; }
    RunReport* runReport() const noexcept { return report_; }

  private:
    void openLogFile();

    const WallClock& clock_;
    DirectoryProvider libraryDirectory_;
    LogSink* sink_ = nullptr;
    LogFile file_;
    RunReport* report_ = nullptr;
};

}  // namespace fixtool

#endif
