// The library's start when it is loaded and its end when it is unloaded (or
// the process exits).
#pragma once

#include "directory/entry_ender.h"

namespace netvan {

// Creates the process-wide objects (the open lock, the NetBIOS transport).
void startLibrary();

// Clears the device directory (resolver texts saved, sessions hung up without
// the call-back, engines and tunnels ended) and releases the direct
// channel-data receive state. Safe at unload and at process exit: the objects
// it uses are never destroyed, and the device link is still loaded then.
void endLibrary();

// What removing an entry ends in the library: NetHangup, the tunnel process,
// the settings store.
EntryEnder& libraryEntryEnder();

}  // namespace netvan
