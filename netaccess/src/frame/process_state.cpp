/*
 * Creates the process state on the first call and never deletes it.
 */
#include "frame/process_state.h"

namespace netvan {

ProcessState& processState() {
    static ProcessState* const state = new ProcessState;
    return *state;
}

}  // namespace netvan
