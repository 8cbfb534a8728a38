// Whole-file access for the libraries' small files: open for reading or for an
// update, read at an offset, and a replacement that never leaves the file half
// written (a temporary file beside it, flushed, renamed over it).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "kvt/posix_net.h"
#include "write_all.h"

namespace {

// Used by open, where the umask still applies, and by fchmod in kvt_file_replace, where it does
// not.
constexpr mode_t kNewFileMode = 0644;

// Returns a descriptor or -errno, retrying only EINTR; O_CLOEXEC keeps descriptors out of child
// programs.
int open_path(const char* path, int flags) {
    if (path == nullptr || path[0] == '\0') return -EINVAL;
    for (;;) {
        const int fd = open(path, flags | O_CLOEXEC, kNewFileMode);
        if (fd >= 0) return fd;
        if (errno != EINTR) return -errno;
    }
}

using kvt_platform::write_all;

}  // namespace

extern "C" int kvt_file_open_read(const char* path) {
    return open_path(path, O_RDONLY);
}

extern "C" int kvt_file_open_update(const char* path) {
    // Read-write, created when absent, never truncated: existing content stays until
    // kvt_file_truncate.
    return open_path(path, O_RDWR | O_CREAT);
}

extern "C" int kvt_file_close(int fd) {
    if (fd < 0) return -EBADF;
    // On Linux the descriptor is gone even when close reports EINTR: never retry.
    if (close(fd) != 0 && errno != EINTR) return -errno;
    return 0;
}

extern "C" int kvt_file_truncate(int fd) {
    for (;;) {
        if (ftruncate(fd, 0) == 0) return 0;
        if (errno != EINTR) return -errno;
    }
}

extern "C" int kvt_file_is_terminal(int fd) {
    return isatty(fd) == 1 ? 1 : 0;
}

extern "C" long long kvt_file_size(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return -errno;
    return static_cast<long long>(info.st_size);
}

// pread leaves the file offset alone; a short count or 0 at end of file is returned as is, for the
// caller to loop on.
extern "C" long kvt_file_read_at(int fd, void* data, size_t length, unsigned long long offset) {
    if (data == nullptr && length > 0) return -EFAULT;
    for (;;) {
        const ssize_t got = pread(fd, data, length, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR) return -errno;
    }
}

// 1 only when the path names the same device and inode as fd; any failure gives 0, as does a path
// that rename has since pointed at a new file.
extern "C" int kvt_file_names_open_file(int fd, const char* path) {
    if (path == nullptr) return 0;
    struct stat open_file {};
    struct stat named {};
    if (fstat(fd, &open_file) != 0 || stat(path, &named) != 0) return 0;
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino ? 1 : 0;
}

extern "C" int kvt_file_replace(const char* path, const void* data, size_t length) {
    if (path == nullptr || path[0] == '\0' || (data == nullptr && length > 0)) return -EINVAL;
    try {
        std::string temporary = std::string(path) + ".XXXXXX";
        // mkostemp rewrites the XXXXXX in place, so temporary holds the name later given to rename
        // and unlink.
        const int fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return -errno;
        // The new file gets the mode a newly created file gets.
        const bool written = fchmod(fd, kNewFileMode) == 0 &&
                             write_all(fd, static_cast<const char*>(data), length) && fsync(fd) == 0;
        // Taken before close, which can change errno; EIO stands in when a failed step left errno
        // at 0.
        const int error = written ? 0 : (errno != 0 ? errno : EIO);
        close(fd);
        // On any failure the temporary file is removed and the original is left untouched; the
        // error is rename's when the writing succeeded, else the saved one.
        if (!written || rename(temporary.c_str(), path) != 0) {
            const int failure = written ? errno : error;
            unlink(temporary.c_str());
            return -failure;
        }
        return 0;
    } catch (...) {
        return -ENOMEM;
    }
}

// pwrite may put fewer bytes than asked; the count is returned for the caller to loop on.
extern "C" long kvt_file_write_at(int fd, const void* data, size_t length, unsigned long long offset) {
    if (data == nullptr && length > 0) return -EFAULT;
    for (;;) {
        const ssize_t put = pwrite(fd, data, length, static_cast<off_t>(offset));
        if (put >= 0) return static_cast<long>(put);
        if (errno != EINTR) return -errno;
    }
}

extern "C" int kvt_file_sync(int fd) {
    for (;;) {
        if (fsync(fd) == 0) return 0;
        if (errno != EINTR) return -errno;
    }
}

extern "C" int kvt_path_is_folder(const char* path) {
    struct stat info {};
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

extern "C" int kvt_make_folder(const char* path, unsigned int mode) {
    if (path == nullptr || path[0] == '\0') return -EINVAL;
    return mkdir(path, static_cast<mode_t>(mode)) == 0 ? 0 : -errno;
}

// 0 when the path is missing or already writable by anyone, 1 after adding owner write, -errno
// when chmod fails; 07777 keeps the special bits.
extern "C" int kvt_path_make_writable(const char* path) {
    struct stat info {};
    if (path == nullptr || stat(path, &info) != 0) return 0;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0) return 0;
    return chmod(path, (info.st_mode & 07777) | S_IWUSR) == 0 ? 1 : -errno;
}
