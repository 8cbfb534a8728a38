// The direct receive of channel data frames on a session (no engine): one
// process-wide frame buffer and descriptor table, valid until the next call.
// Serves one frame stream at a time.
#pragma once

#include <cstdint>
#include <functional>

namespace netvan {

// Reads one frame from the TCP/IP session into the process-wide buffer and
// sets *table to its descriptor table. 0, -1 (memory), a frame error or the
// device link's receive status.
std::int32_t receiveFrameDirect(std::int32_t session, std::uint32_t timeoutMs, const void** table);
// The same over any transport: `read` receives at most `want` bytes at `at`
// and sets `got`; a non-zero result ends the frame with that result.
using FrameChunkReader = std::function<std::int32_t(std::uint8_t* at, std::uint32_t want, std::uint32_t& got)>;
std::int32_t receiveFrameDirect(const FrameChunkReader& read, const void** table);
// Frees the buffer and the table.
void releaseDirectReceive();

}  // namespace netvan
