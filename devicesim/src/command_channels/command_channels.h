// The simulated devices' side of the command channels (PAI, DIF, unified and system commands, trigger and data object broadcast configuration).
#pragma once

#include "kvt/devsim/dispatch.h"

namespace kvt::devsim {

void add_command_channels(Dispatcher& dispatcher);

}  // namespace kvt::devsim
