// The start and end of the device link library, run when the library is
// loaded and unloaded (exports/library_entry.cpp) in place of the
// application object of the original platform.
//
// Process-wide objects and their lives:
// - the process heap handle (memory handed to callers): taken at the start;
// - DeviceLink (socket binding, start state, network manager): made at the
//   start, the socket library is bound and started at the first socket
//   operation; shut down and destroyed at the end;
// - Discovery (name resolver at the first resolution, conflict report and
//   search sequence from zero): made at the start;
// - PasswordTable: made at the start, emptied at the end;
// - ConnectionOwner: made at first use; closes every connection at the end;
// - answer time-out and cooperation mode: constant-initialised defaults.
#pragma once

#include <kvt/platform.h>

namespace kltcp {

// Makes the process-wide objects.
void startLibrary() noexcept;
// Closes every connection, stops the address monitor, destroys every
// registration, cleans up the socket library when it was started, sets the
// start state to -5, destroys the socket objects and wipes the device
// passwords. Runs when the library is
// unloaded or the process ends; no call into the library may follow.
void endLibrary() noexcept;

// The heap that memory handed to callers comes from (they free it with HeapFree).
HANDLE processHeap() noexcept;

}  // namespace kltcp
