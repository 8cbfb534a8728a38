#include "resolver/resolver_file.h"

#include <fcntl.h>
#include <kvt/posix_net.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kltcp {
namespace {

constexpr mode_t NewFileMode = 0644;

// The whole contents of the open file, or an empty text when it is larger than
// the limit or cannot be read.
std::string readAll(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < 0 ||
        static_cast<std::size_t>(info.st_size) > ResolverFile::MaxSize) {
        return {};
    }
    // One byte more than the limit tells a file that grew since fstat.
    std::string text(ResolverFile::MaxSize + 1, '\0');
    std::size_t total = 0;
    while (total < text.size()) {
        const ssize_t got = pread(fd, text.data() + total, text.size() - total, static_cast<off_t>(total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {};
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    if (total > ResolverFile::MaxSize) return {};
    text.resize(total);
    return text;
}

bool writeAll(int fd, std::string_view bytes) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t put = pwrite(fd, bytes.data() + total, bytes.size() - total, static_cast<off_t>(total));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        total += static_cast<std::size_t>(put);
    }
    return true;
}

void closeUnlocked(int fd) {
    kvt_file_unlock(fd);
    close(fd);
}

}  // namespace

std::string withCrLf(std::string_view profileText) {
    std::string stored;
    stored.reserve(profileText.size() + profileText.size() / 8);
    for (char c : profileText) {
        if (c == '\n') stored += '\r';
        stored += c;
    }
    return stored;
}

int ResolverFile::openLocked(int flags, bool exclusive) {
    if (path_.empty()) return -1;
    const int fd = open(path_.c_str(), flags | O_CLOEXEC, NewFileMode);
    if (fd < 0) return -1;
    for (int attempt = 1;; ++attempt) {
        const int locked = kvt_file_lock(fd, exclusive ? 1 : 0);
        if (locked == 0) return fd;
        if (locked != -EWOULDBLOCK || attempt == LockAttempts) break;
        clock_.sleep(LockPauseMs);
    }
    close(fd);
    return -1;
}

std::string ResolverFile::read() {
    const int fd = openLocked(O_RDONLY, false);
    if (fd < 0) return {};
    std::string text = readAll(fd);
    closeUnlocked(fd);
    return text;
}

std::optional<ResolverFile::Update> ResolverFile::openForUpdate() {
    const int fd = openLocked(O_RDWR | O_CREAT, true);
    if (fd < 0) return std::nullopt;
    return Update(fd, readAll(fd));
}

ResolverFile::Update::Update(Update&& other) noexcept : fd_(other.fd_), text_(std::move(other.text_)) {
    other.fd_ = -1;
}

ResolverFile::Update::~Update() {
    if (fd_ >= 0) closeUnlocked(fd_);
}

bool ResolverFile::Update::rewrite(std::string_view profileText) {
    if (fd_ < 0) return false;
    const std::string stored = withCrLf(profileText);
    if (ftruncate(fd_, 0) != 0) return false;
    return writeAll(fd_, stored);
}

}  // namespace kltcp
