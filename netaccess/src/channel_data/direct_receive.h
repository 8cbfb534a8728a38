// The direct receive of channel data frames on a session (no engine): one
// process-wide frame buffer and descriptor table, valid until the next call.
// Serves one frame stream at a time.
#pragma once

#include <cstdint>

namespace netvan {

// Reads one frame from the TCP/IP session into the process-wide buffer and
// sets *table to its descriptor table. 0, -1 (memory), a frame error or the
// device link's receive status.
std::int32_t receiveFrameDirect(std::int32_t session, std::uint32_t timeoutMs, const void** table);
// Frees the buffer and the table.
void releaseDirectReceive();

}  // namespace netvan
