// The dispatch table of the device protocol as the simulated devices speak it.
#pragma once

#include "kvt/devsim/dispatch.h"

namespace kvt::devsim {

// Every command and datagram handler that the simulated devices offer. Each
// command family adds its handlers here.
Dispatcher device_protocol();

}  // namespace kvt::devsim
