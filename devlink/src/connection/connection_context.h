// The process-wide connection objects over the device link's socket layer,
// network manager and discovery.
#pragma once

#include "connection/connection_io.h"
#include "connection/device_call.h"

namespace kltcp {

// Sends and receives of every connection; failures close the connection as
// KLTCP_Hangup does (through the connection owner).
ConnectionIo connectionIo();

// NetCall over the process's name resolver, handing each new connection to
// the connection owner, with the answer time-out of the moment as send time-out.
DeviceCaller deviceCaller();

}  // namespace kltcp
