#include "resolver/resolver_file.h"

#include <kvt/posix_net.h>

#include <cerrno>

namespace kltcp {
namespace {

// The whole contents of the open file, or an empty text when it is larger than
// the limit or cannot be read.
std::string readAll(int fd) {
    const long long size = kvt_file_size(fd);
    if (size < 0 || static_cast<unsigned long long>(size) > ResolverFile::MaxSize) return {};
    // One byte more than the limit tells a file that grew since its size was read.
    std::string text(ResolverFile::MaxSize + 1, '\0');
    std::size_t total = 0;
    while (total < text.size()) {
        const long got = kvt_file_read_at(fd, text.data() + total, text.size() - total, total);
        if (got < 0) return {};
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    if (total > ResolverFile::MaxSize) return {};
    text.resize(total);
    return text;
}

void closeUnlocked(int fd) {
    kvt_file_unlock(fd);
    kvt_file_close(fd);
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

int ResolverFile::openLocked(bool forUpdate) {
    if (path_.empty()) return -1;
    for (int attempt = 1; attempt <= LockAttempts; ++attempt) {
        const int fd = forUpdate ? kvt_file_open_update(path_.c_str()) : kvt_file_open_read(path_.c_str());
        if (fd < 0) return -1;
        const int locked = kvt_file_lock(fd, forUpdate ? 1 : 0);
        // An update replaces the file by a new one: an updater that got the
        // lock of the file it replaced must start again on the new one, or it
        // would write over the other's update with what it read before.
        if (locked == 0 && (!forUpdate || kvt_file_names_open_file(fd, path_.c_str()) == 1)) return fd;
        if (locked == 0) {
            closeUnlocked(fd);
            continue;
        }
        kvt_file_close(fd);
        if (locked != -EWOULDBLOCK) return -1;
        if (attempt < LockAttempts) clock_.sleep(LockPauseMs);
    }
    return -1;
}

std::string ResolverFile::read() {
    const int fd = openLocked(false);
    if (fd < 0) return {};
    std::string text = readAll(fd);
    closeUnlocked(fd);
    return text;
}

std::optional<ResolverFile::Update> ResolverFile::openForUpdate() {
    const int fd = openLocked(true);
    if (fd < 0) return std::nullopt;
    return Update(fd, path_, readAll(fd));
}

ResolverFile::Update::Update(Update&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), text_(std::move(other.text_)) {
    other.fd_ = -1;
}

ResolverFile::Update::~Update() {
    if (fd_ >= 0) closeUnlocked(fd_);
}

bool ResolverFile::Update::rewrite(std::string_view profileText) {
    if (fd_ < 0) return false;
    const std::string stored = withCrLf(profileText);
    // Never truncated in place: a crash while writing keeps the old file whole.
    return kvt_file_replace(path_.c_str(), stored.data(), stored.size()) == 0;
}

}  // namespace kltcp
