// The discovery datagrams of the simulated devices: search (types 1 and 11)
// with its confirmation (3), status (4, answered by 5) and administrative
// status by name (20, answered by 21).
#pragma once

#include "kvt/devsim/dispatch.h"

namespace kvt::devsim {

void add_discovery_handlers(Dispatcher& dispatcher);

}  // namespace kvt::devsim
