/*
 * Runs a blocking call on a worker thread through a packaged_task while this thread polls its
 * future every 100 ms, redraws the progress line and checks the interrupt flag. On an interrupt it
 * clears the line and ends the process with _Exit, without joining the worker.
 */
#include "background_call.h"

#include <kvt/terminal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "progress.h"
#include "tool_context.h"

namespace kvt::tool {

void catchInterrupts() {
    // The static initializer installs the handler once per process; later calls do nothing.
    static const bool caught = kvt_interrupt_catch() == 0;
    (void)caught;
}

bool interruptRequested() {
    return kvt_interrupt_requested() != 0;
}

void endInterrupted(const std::string& state) {
    Output::note("interrupted: " + state);
    std::fflush(stdout);
    // The worker may still be inside the library: no destructors, no joins.
    std::_Exit(kExitFailed);
}

int32_t runInBackground(const std::string& label, const std::function<int32_t()>& call,
                        const std::string& stateWhenInterrupted) {
    catchInterrupts();
    std::packaged_task<int32_t()> task(call);
    std::future<int32_t> result = task.get_future();
    std::thread worker(std::move(task));
    Progress progress(label, 0);
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (interruptRequested()) {
            progress.clear();
            endInterrupted(stateWhenInterrupted);
        }
        progress.update(0);
    }
    worker.join();
    progress.clear();
    return result.get();
}

}  // namespace kvt::tool
