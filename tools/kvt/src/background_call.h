// A long library call (a firmware upload, a search) that cannot report its
// progress runs on a worker thread while this thread draws a progress line and
// watches for Ctrl-C. An interrupt cannot stop the call in the middle; the
// tool then tells what state it leaves behind and ends at once.
#ifndef KVT_BACKGROUND_CALL_H
#define KVT_BACKGROUND_CALL_H

#include <cstdint>
#include <functional>
#include <string>

namespace kvt::tool {

// Runs `call` and returns its result. On an interrupt before it ends, prints
// "interrupted: " and `stateWhenInterrupted` on standard error and ends the
// process with exit status 1 (the device link closes nothing cleanly then:
// the connection ends with the process).
int32_t runInBackground(const std::string& label, const std::function<int32_t()>& call,
                        const std::string& stateWhenInterrupted);

// Ends the tool after an interrupt: the message, then exit status 1.
[[noreturn]] void endInterrupted(const std::string& state);

// True once Ctrl-C (or SIGTERM) was pressed; installs the handler on first use.
bool interruptRequested();
void catchInterrupts();

}  // namespace kvt::tool

#endif
