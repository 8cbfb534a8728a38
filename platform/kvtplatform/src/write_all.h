// Writes the whole buffer to a descriptor, retrying after EINTR and short
// writes; false on any other failure (errno tells which).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace kvt_platform {

inline bool write_all(int fd, const char* data, size_t length) {
    size_t total = 0;
    while (total < length) {
        const ssize_t put = write(fd, data + total, length - total);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        total += static_cast<size_t>(put);
    }
    return true;
}

}  // namespace kvt_platform
