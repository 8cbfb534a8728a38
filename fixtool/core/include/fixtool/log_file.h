// The tool's log file: created (or emptied) on open with other writers denied
// (an exclusive advisory lock held while it is open), written in text mode so
// that every "\n" is stored as CR LF, flushed after each message.
#ifndef FIXTOOL_LOG_FILE_H
#define FIXTOOL_LOG_FILE_H

#include <cstdio>
#include <string>
#include <string_view>

namespace fixtool {

class LogFile {
  public:
    LogFile() = default;
    ~LogFile() { close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Closes any open file first. False when the file cannot be created or
    // another writer holds it.
    bool open(const std::string& path);
    void close() noexcept;
    bool isOpen() const noexcept { return file_ != nullptr; }
    const std::string& path() const noexcept { return path_; }

    // Writes and flushes; failures are ignored, as the log must never stop
    // an action.
    void write(std::string_view text) noexcept;

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

}  // namespace fixtool

#endif
