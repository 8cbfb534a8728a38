/* Child programs started by the libraries (the remote access tunnel): started
 * with posix_spawn and an argument vector, never through a shell, and ended by
 * the same caller, which always reaps them, so no zombie or orphan stays. Also
 * the two file calls that go with them (the file a child leaves behind).
 */
#ifndef KVT_PROCESS_H
#define KVT_PROCESS_H

#include <stddef.h>
#include <stdint.h>

#include "kvt/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the program at `path` with `argv` (argv[0] first, NULL-terminated;
 * each element reaches the program as one argument, unchanged), the caller's
 * environment, and the working folder `folder` (NULL or "" keeps the caller's).
 * Signal dispositions and the signal mask are reset to the defaults in the
 * child; descriptors of the caller are not inherited (the libraries open them
 * close-on-exec). When `stdin_text` is not NULL, the child's standard input is
 * a pipe that holds exactly that text and then ends (it must fit the pipe
 * buffer: at most 4096 bytes); otherwise the child reads /dev/null.
 * 0 and *pid_out set, or -errno (-ENOENT for a missing program, -E2BIG for a
 * standard input text that is too long, -EINVAL for missing arguments). */
KVT_PLATFORM_API int kvt_process_start(const char* path, const char* const* argv, const char* folder,
                                       const char* stdin_text, int* pid_out);

/* Ends a child started by kvt_process_start and reaps it: asks it to end
 * (SIGTERM), waits at most `grace_ms` for it, then kills it (SIGKILL) and
 * waits for it. A child that had already ended is only reaped. 0, or -errno
 * (-ECHILD when `pid` is not a child of this process, or was reaped before). */
KVT_PLATFORM_API int kvt_process_end(int pid, uint32_t grace_ms);

/* 1 while the child runs, 0 once it has ended (it is reaped then, and its pid
 * must not be used again), -errno (-ECHILD: not a child of this process). */
KVT_PLATFORM_API int kvt_process_running(int pid);

/* The calling process's own id. */
KVT_PLATFORM_API int kvt_process_id(void);

/* 1 when something exists at `path` (existence only, any kind), else 0. */
KVT_PLATFORM_API int kvt_path_exists(const char* path);
/* Removes the file at `path`: 0 or -errno. */
KVT_PLATFORM_API int kvt_file_delete(const char* path);

#ifdef __cplusplus
}
#endif

#endif
