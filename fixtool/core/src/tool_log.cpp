/*
 * Keeps a log that writes each message to a file and mirrors it line by line to a sink bound once.
 * LogMessage gathers a time-stamped text and hands it back to its ToolLog on write(). startToolLog
 * binds the sink and opens the file in the library directory, and closeToolLog closes it. folder()
 * gives the open file's directory, or the library directory before one is open.
 */
#include "fixtool/tool_log.h"

#include <cstdarg>
#include <cstdio>

#include "fixtool/log_format.h"

namespace fixtool {
namespace {

std::string pathInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    // Joins with exactly one slash; an empty folder gives the bare name.
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

}  // namespace

LogMessage& LogMessage::append(std::string_view text) {
    text_ += text;
    return *this;
}

LogMessage& LogMessage::appendFormat(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list measure;
    va_copy(measure, arguments);
    // A first pass without a buffer measures the text. It uses a copy of the list because a
    // va_list is used up once read. A failed or empty format appends nothing.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        const std::size_t start = text_.size();
        // One extra byte for the terminator vsnprintf writes; it is dropped after the second pass.
        text_.resize(start + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text_.data() + start, static_cast<std::size_t>(length) + 1, format, arguments);
        text_.pop_back();  // the terminator vsnprintf wrote
    }
    va_end(arguments);
    return *this;
}

void LogMessage::write() {
    log_.logMessage(text_);
}

ToolLog::ToolLog(const WallClock& clock, DirectoryProvider libraryDirectory)
    : clock_(clock), libraryDirectory_(std::move(libraryDirectory)) {}

void ToolLog::startToolLog(LogSink& sink) {
    // Only the first sink given is kept and cleared; later calls keep it.
    if (sink_ == nullptr) {
        sink_ = &sink;
        sink_->clearLines();
    }
    if (!file_.isOpen()) {
        openLogFile();
    }
    // The report learns the path only when a file really is open.
    if (report_ != nullptr && file_.isOpen()) {
        report_->noteLogFile(file_.path());
    }
}

void ToolLog::closeToolLog() {
    file_.close();
}

void ToolLog::openLogFile() {
    const std::optional<std::string> folder = libraryDirectory_ ? libraryDirectory_() : std::nullopt;
    // A missing provider, an empty answer or a failed open is logged through the normal path, so
    // it reaches the sink bound above.
    if (!folder || !file_.open(pathInFolder(*folder, logFileName(clock_.now())))) {
        beginMessage().append(kLogFileFailedText).write();
    }
}

void ToolLog::logMessage(std::string_view text) {
    file_.write(text);
    if (sink_ == nullptr) {
        return;
    }
    for (const std::string_view line : sinkLines(text)) {
        sink_->appendLine(line);
    }
    sink_->showLastLine();
}

void ToolLog::logToFileOnly(std::string_view text) {
    // Same time stamp as beginMessage, but the sink is bypassed.
    file_.write(timeStampPrefix(clock_.now()) + std::string(text));
}

std::optional<std::string> ToolLog::folder() const {
    if (file_.isOpen()) {
        const std::size_t slash = file_.path().rfind('/');
        // A file name without a slash lies in the current directory, reported as ".".
        return slash == std::string::npos ? std::string(".") : file_.path().substr(0, slash);
    }
    return libraryDirectory_ ? libraryDirectory_() : std::nullopt;
}

LogMessage ToolLog::beginMessage() {
    return LogMessage(*this, timeStampPrefix(clock_.now()));
}

}  // namespace fixtool
