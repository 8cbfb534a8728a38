// The process side of the entry point: names, sessions and pending commands
// of this program per adapter, and the execution of each command.
#pragma once

#include <cstdint>

#include "kvt/netbios.h"

namespace kvt::netbios {

// Runs `ncb` to its end (the caller has checked the pointer).
std::uint8_t execute(NCB* ncb);
// Accepts an asynchronous command: 0, or the refusal code.
std::uint8_t submit(NCB* ncb);

}  // namespace kvt::netbios
