// The name resolver file on disk. Readers and updaters of several processes
// share it through advisory locks: a reader holds a shared lock, an updater an
// exclusive one for the whole read-change-rewrite, so an update is never seen
// half-written and two updates never interleave. A lock that is held by
// another process is asked for again, up to 100 times 10 ms apart. An update
// writes a new file and renames it over the old one, so that a crash while
// writing never leaves the file empty or half written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace kltcp {

class ResolverFile {
  public:
    // Larger files are not read (they count as empty).
    static constexpr std::size_t MaxSize = 100000;
    static constexpr int LockAttempts = 100;
    static constexpr std::uint32_t LockPauseMs = 10;

    // An open update: the file is locked against every other reader and
    // updater until the object is destroyed.
    class Update {
      public:
        Update(Update&& other) noexcept;
        Update& operator=(Update&&) = delete;
        ~Update();

        // The file's text when it was opened (empty when too large or unreadable).
        const std::string& text() const { return text_; }
        // Replaces the whole file by `profileText`, every line feed written as
        // CR LF. False when the file could not be written completely.
        bool rewrite(std::string_view profileText);

      private:
        friend class ResolverFile;
        Update(int fd, std::string path, std::string text)
            : fd_(fd), path_(std::move(path)), text_(std::move(text)) {}

        int fd_;
        std::string path_;
        std::string text_;
    };

    ResolverFile(std::string path, Clock& clock) : path_(std::move(path)), clock_(clock) {}

    const std::string& path() const { return path_; }

    // The file's text; empty when the file is missing, larger than MaxSize,
    // unreadable, or locked by an updater for all attempts.
    std::string read();
    // Opens the file for an update, creating it when missing; nothing when it
    // cannot be opened or stays locked by others for all attempts.
    std::optional<Update> openForUpdate();

  private:
    // Opens the file (for an update: created when missing) and takes its lock
    // (for an update: exclusive); the descriptor, or -1.
    int openLocked(bool forUpdate);

    std::string path_;
    Clock& clock_;
};

// The stored form of a profile text: every line feed becomes CR LF.
std::string withCrLf(std::string_view profileText);

}  // namespace kltcp
