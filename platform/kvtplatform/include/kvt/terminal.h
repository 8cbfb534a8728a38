/* The terminal services of the command-line programs: a secret read without
 * echo, and the interrupt request (Ctrl-C, SIGTERM) noted instead of ending
 * the process, so that a program can stop between two steps and tell what it
 * left behind. Plain C; nothing here throws. */
#ifndef KVT_TERMINAL_H
#define KVT_TERMINAL_H

#include <stddef.h>

#include "kvt/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads one line from descriptor `fd` into `buffer` of `size` bytes, without
 * its line end and always NUL-terminated. When `fd` is a terminal, its echo is
 * turned off, then `prompt` (may be NULL) is written to standard error, and
 * the echo is restored after the line (also when the read is interrupted);
 * otherwise no prompt is shown and the line is read as it comes (scripts,
 * tests).
 * The number of bytes of the line; -EINTR when an interrupt came first (see
 * kvt_interrupt_catch); -ENODATA at the end of input before any byte;
 * -EMSGSIZE when the line does not fit (the buffer is then wiped); another
 * -errno of the read. */
KVT_PLATFORM_API long kvt_terminal_read_secret(int fd, const char* prompt, char* buffer, size_t size);

/* From now on SIGINT and SIGTERM only note the request (without restarting
 * the system call they interrupt) and a second one ends the process at once.
 * 0 or -errno. */
KVT_PLATFORM_API int kvt_interrupt_catch(void);
/* The signal number of the first request noted, 0 while none came. */
KVT_PLATFORM_API int kvt_interrupt_requested(void);

/* Overwrites `size` bytes at `data` with zeros in a way the compiler keeps. */
KVT_PLATFORM_API void kvt_secure_wipe(void* data, size_t size);

#ifdef __cplusplus
}
#endif

#endif
