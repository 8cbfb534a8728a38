// Advisory whole-file locks between processes (flock), never blocking.
#include <sys/file.h>

#include <cerrno>

#include "kvt/posix_net.h"

namespace {

// LOCK_NB is always added, so a conflicting lock gives -EWOULDBLOCK at once; only EINTR is
// retried.
int lock_with(int fd, int operation) {
    for (;;) {
        if (flock(fd, operation | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return -errno;
    }
}

}  // namespace

extern "C" int kvt_file_lock(int fd, int exclusive) {
    return lock_with(fd, exclusive ? LOCK_EX : LOCK_SH);
}

extern "C" int kvt_file_unlock(int fd) {
    return lock_with(fd, LOCK_UN);
}
