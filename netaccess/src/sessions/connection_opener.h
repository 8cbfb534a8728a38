// Opening a device link connection for a session (Ether_OpenConnection): the
// status query, the port by connection type, the connection type request with
// one log-in retry from the saved password, and the directory entry.
#pragma once

#include <netvan20.h>

#include <cstdint>

namespace netvan {

std::int32_t openConnection(std::uint32_t registration, const char* deviceName, std::int32_t connectionType,
                            std::int32_t* sessionOut, ETHER_CONNECT_STATUS_BLOCK* statusBlockOut);

// Hangs up a session through the device link so that the call-back runs.
void hangUpSession(std::int32_t session);

}  // namespace netvan
