// The socket library's error numbers: the per-thread last error and the
// translation of POSIX errors into the platform's numbers.
#pragma once

#include "kvt/winsock.h"

namespace kvt::ws2 {

// Platform number for a POSIX error (positive errno). A call that ran out of
// data or room reports "would block" on a non-blocking socket and "timed out"
// on a blocking one (whose send or receive time-out has then expired).
int error_from_errno(int error, bool nonblocking);

void set_last_error(int code);
int last_error();

// Sets the last error and returns SOCKET_ERROR, for one-line failure returns.
int fail(int code);

}  // namespace kvt::ws2
