#include "settings/key_file.h"

#include <fcntl.h>
#include <kvt/posix_net.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace netvan {
namespace {

constexpr off_t kKeyFileSize = 16;

struct OpenFile {
    int fd = -1;
    int error = 0;  // errno of a failed open
};

// Opens and locks the file; a lock held elsewhere closes it and reports
// EWOULDBLOCK, so that the caller waits and tries again.
OpenFile openLocked(const std::string& path, int flags, bool exclusive) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return {-1, errno};
    const int locked = kvt_file_lock(fd, exclusive ? 1 : 0);
    if (locked != 0) {
        ::close(fd);
        return {-1, -locked};
    }
    return {fd, 0};
}

void closeLocked(int fd) {
    kvt_file_unlock(fd);
    ::close(fd);
}

bool sizeIs(int fd, off_t size) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_size == size;
}

bool readExactly(int fd, GuidBytes& out) {
    std::size_t total = 0;
    while (total < out.size()) {
        const ssize_t got = ::pread(fd, out.data() + total, out.size() - total, static_cast<off_t>(total));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        total += static_cast<std::size_t>(got);
    }
    return true;
}

bool writeExactly(int fd, const GuidBytes& bytes) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t put = ::pwrite(fd, bytes.data() + total, bytes.size() - total, static_cast<off_t>(total));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        total += static_cast<std::size_t>(put);
    }
    return true;
}

// True for a file that exists and has no write permission bit.
bool isReadOnly(const std::string& path, mode_t* mode) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    *mode = info.st_mode & 07777;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool isLockedElsewhere(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

}  // namespace

std::optional<GuidBytes> readKeyFile(const std::string& path, const KeyFileRetry& retry) {
    for (int attempt = 1; attempt <= retry.attempts; ++attempt) {
        const OpenFile file = openLocked(path, O_RDONLY, false);
        if (file.fd < 0) {
            // Only a writer's lock is worth waiting for; a missing or
            // forbidden file stays so.
            if (!isLockedElsewhere(file.error)) return std::nullopt;
            if (attempt < retry.attempts) retry.sleep(retry.pauseMs);
            continue;
        }
        GuidBytes key{};
        const bool read = sizeIs(file.fd, kKeyFileSize) && readExactly(file.fd, key);
        closeLocked(file.fd);
        if (read) return key;
        return std::nullopt;
    }
    return std::nullopt;
}

bool makeKeyFile(const std::string& path, const std::function<std::optional<GuidBytes>()>& newGuid,
                 const KeyFileRetry& retry) {
    for (int attempt = 1; attempt <= retry.attempts; ++attempt) {
        mode_t mode = 0;
        if (isReadOnly(path, &mode)) {
            // A read-only file cannot be replaced: give its owner the write
            // bit and try again at once.
            ::chmod(path.c_str(), mode | S_IWUSR);
            continue;
        }
        const OpenFile file = openLocked(path, O_RDWR | O_CREAT, true);
        if (file.fd < 0) {
            if (!isLockedElsewhere(file.error)) return false;
            if (attempt < retry.attempts) retry.sleep(retry.pauseMs);
            continue;
        }
        // Another process may have made the file between our read and our
        // lock: its key stays, or values it has stored would turn unreadable.
        if (sizeIs(file.fd, kKeyFileSize)) {
            closeLocked(file.fd);
            return true;
        }
        const std::optional<GuidBytes> guid = newGuid();
        const bool written = guid && ::ftruncate(file.fd, 0) == 0 && writeExactly(file.fd, *guid) &&
                             ::fsync(file.fd) == 0;
        closeLocked(file.fd);
        return written;
    }
    return false;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void makeFolderLevels(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (!level.empty() && level.back() != '/') ::mkdir(level.c_str(), 0755);
        if (slash == std::string::npos) return;
    }
}

}  // namespace netvan
