#include "settings/key_file.h"

#include <kvt/posix_net.h>

#include <cerrno>

namespace netvan {
namespace {

constexpr long long kKeyFileSize = 16;

struct OpenFile {
    int fd = -1;
    int error = 0;  // errno of a failed open
};

enum class Access { Read, Update };

// Opens and locks the file; a lock held elsewhere closes it and reports
// EWOULDBLOCK, so that the caller waits and tries again.
OpenFile openLocked(const std::string& path, Access access) {
    const bool update = access == Access::Update;
    const int fd = update ? kvt_file_open_update(path.c_str()) : kvt_file_open_read(path.c_str());
    if (fd < 0) return {-1, -fd};
    const int locked = kvt_file_lock(fd, update ? 1 : 0);
    if (locked != 0) {
        kvt_file_close(fd);
        return {-1, -locked};
    }
    return {fd, 0};
}

void closeLocked(int fd) {
    kvt_file_unlock(fd);
    kvt_file_close(fd);
}

bool sizeIs(int fd, long long size) {
    return kvt_file_size(fd) == size;
}

bool readExactly(int fd, GuidBytes& out) {
    std::size_t total = 0;
    while (total < out.size()) {
        const long got = kvt_file_read_at(fd, out.data() + total, out.size() - total, total);
        if (got <= 0) return false;
        total += static_cast<std::size_t>(got);
    }
    return true;
}

bool writeExactly(int fd, const GuidBytes& bytes) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        const long put = kvt_file_write_at(fd, bytes.data() + total, bytes.size() - total, total);
        if (put <= 0) return false;
        total += static_cast<std::size_t>(put);
    }
    return true;
}

bool isLockedElsewhere(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

}  // namespace

std::optional<GuidBytes> readKeyFile(const std::string& path, const KeyFileRetry& retry) {
    for (int attempt = 1; attempt <= retry.attempts; ++attempt) {
        const OpenFile file = openLocked(path, Access::Read);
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
        // A read-only file cannot be replaced: give its owner the write bit
        // and try again at once.
        if (kvt_path_make_writable(path.c_str()) == 1) continue;
        const OpenFile file = openLocked(path, Access::Update);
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
        const bool written = guid && kvt_file_truncate(file.fd) == 0 && writeExactly(file.fd, *guid) &&
                             kvt_file_sync(file.fd) == 0;
        closeLocked(file.fd);
        return written;
    }
    return false;
}

bool isFolder(const std::string& path) {
    return kvt_path_is_folder(path.c_str()) == 1;
}

void makeFolderLevels(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (!level.empty() && level.back() != '/') kvt_make_folder(level.c_str(), 0755);
        if (slash == std::string::npos) return;
    }
}

}  // namespace netvan
