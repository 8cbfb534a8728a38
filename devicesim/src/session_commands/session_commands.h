// The simulated devices' side of the connection type request with its log-in and the channel streaming registration.
#pragma once

#include "kvt/devsim/dispatch.h"

namespace kvt::devsim {

void add_session_commands(Dispatcher& dispatcher);

}  // namespace kvt::devsim
