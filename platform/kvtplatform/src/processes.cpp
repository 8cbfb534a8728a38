// Child programs: posix_spawn with an argument vector, ended by SIGTERM, then
// SIGKILL after a grace time, and always reaped.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>

#include "kvt/process.h"
#include "write_all.h"

// Passed to posix_spawn, so the child inherits the caller's environment as it is at the time of
// the call.
extern char** environ;

namespace {

constexpr size_t kMaxStdinText = 4096;  // fits the pipe buffer, so the write never blocks
// The interval at which kvt_process_end checks the child during the grace time.
constexpr auto kReapPoll = std::chrono::milliseconds(5);

// Resets the child's signals: a caller that ignores SIGPIPE or blocks SIGTERM
// must not pass that on to the program it starts.
int prepareAttributes(posix_spawnattr_t& attributes) {
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // These signals return to their default action in the child, so that the program starts with
    // normal handling.
    for (const int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, signal);
    // An empty mask unblocks every signal in the child.
    if (const int failed = posix_spawnattr_setsigmask(&attributes, &none); failed != 0) return failed;
    if (const int failed = posix_spawnattr_setsigdefault(&attributes, &defaults); failed != 0) return failed;
    // Without these flags posix_spawn ignores the mask and the defaults set above.
    return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// Returns 0 and stores the pid, or returns a negative errno. The attributes and file actions are
// destroyed on every path once both are initialized.
int spawnWith(const char* path, const char* const* argv, const char* folder, int stdinFd, int* pid_out) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (const int failed = posix_spawn_file_actions_init(&actions); failed != 0) return -failed;
    if (const int failed = posix_spawnattr_init(&attributes); failed != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -failed;
    }
    int failed = prepareAttributes(attributes);
    // A stdinFd of 0 or more becomes the child's standard input. dup2 clears close-on-exec on the
    // copy, so the pipe's O_CLOEXEC does not close it.
    if (failed == 0 && stdinFd >= 0) failed = posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    // A negative stdinFd means the child reads /dev/null.
    if (failed == 0 && stdinFd < 0)
        failed = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // A null or empty folder keeps the caller's working directory.
    // posix_spawn_file_actions_addchdir_np is a glibc extension.
    if (failed == 0 && folder != nullptr && folder[0] != '\0')
        failed = posix_spawn_file_actions_addchdir_np(&actions, folder);
    pid_t pid = -1;
    if (failed == 0)
        failed = posix_spawn(&pid, path, &actions, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -failed;
    *pid_out = pid;
    return 0;
}

// waitpid without blocking: 1 running, 0 reaped now, -errno.
int reapIfEnded(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) return 0;
        if (got == 0) return 1;
        // EINTR retries the waitpid. ECHILD comes back when pid is not a child or was already
        // reaped.
        if (errno != EINTR) return -errno;
    }
}

}  // namespace

// Starts `path` with argv[0] required. A null stdin_text means /dev/null; otherwise the text, up
// to 4096 bytes, becomes the child's whole input.
extern "C" int kvt_process_start(const char* path, const char* const* argv, const char* folder,
                                 const char* stdin_text, int* pid_out) {
    if (path == nullptr || path[0] == '\0' || argv == nullptr || argv[0] == nullptr || pid_out == nullptr)
        return -EINVAL;
    if (stdin_text == nullptr) return spawnWith(path, argv, folder, -1, pid_out);
    // strnlen stops at 4097 bytes, so a longer text gives -E2BIG without scanning the rest.
    const size_t length = strnlen(stdin_text, kMaxStdinText + 1);
    if (length > kMaxStdinText) return -E2BIG;
    int ends[2];
    // O_CLOEXEC keeps both pipe ends out of any program that is started, apart from the dup2 copy
    // made in spawnWith.
    if (pipe2(ends, O_CLOEXEC) != 0) return -errno;
    // The text goes in before the start: it fits the pipe buffer, and the
    // child sees its end of input once the last writer is closed below.
    if (!kvt_platform::write_all(ends[1], stdin_text, length)) {
        // errno is used only when write_all set it; otherwise the failure is reported as -EIO.
        const int failed = errno != 0 ? -errno : -EIO;
        close(ends[0]);
        close(ends[1]);
        return failed;
    }
    // Once the write end is closed, the child reads the text and then end of file.
    close(ends[1]);
    const int started = spawnWith(path, argv, folder, ends[0], pid_out);
    // The parent's read end is closed whether or not the start succeeded; the child keeps its own
    // copy.
    close(ends[0]);
    return started;
}

// Returns 0 once the child is reaped, or a negative errno. A child that already ended is only
// reaped. Otherwise it gets SIGTERM and is checked every 5 ms until grace_ms runs out, then gets
// SIGKILL and a blocking wait. With grace_ms 0, one check follows SIGTERM before the SIGKILL.
extern "C" int kvt_process_end(int pid, uint32_t grace_ms) {
    if (pid <= 0) return -EINVAL;
    int state = reapIfEnded(pid);
    if (state <= 0) return state;
    // The result of kill is ignored, because a child that exits meanwhile is still reaped by the
    // next check.
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
    while ((state = reapIfEnded(pid)) == 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kReapPoll);
    if (state <= 0) return state;
    kill(pid, SIGKILL);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid) return 0;
        if (errno != EINTR) return -errno;
    }
}

// Returns 1 while the child runs, 0 when this call reaped it, or a negative errno. After a 0,
// later calls for the same pid report -ECHILD.
extern "C" int kvt_process_running(int pid) {
    if (pid <= 0) return -EINVAL;
    return reapIfEnded(pid);
}

extern "C" int kvt_process_id(void) { return static_cast<int>(getpid()); }

// stat follows links, so a dangling link, or a path that stat may not reach, reads as 0.
extern "C" int kvt_path_exists(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    struct stat info {};
    return stat(path, &info) == 0 ? 1 : 0;
}

// unlink removes files and links, not folders.
extern "C" int kvt_file_delete(const char* path) {
    if (path == nullptr || path[0] == '\0') return -EINVAL;
    return unlink(path) == 0 ? 0 : -errno;
}
