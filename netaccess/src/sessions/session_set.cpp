/*
 * Provides the process's single SessionSet, allocated on first use and never destroyed.
 */
#include "sessions/session_set.h"

namespace netvan {

SessionSet& sessionSet() {
    static SessionSet* const set = new SessionSet;
    return *set;
}

}  // namespace netvan
