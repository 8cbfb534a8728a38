/*
 * Turns the generic buffer list into the platform's WSABUF array and hands it to the connection's
 * gather send in one call.
 */
#include "channels/gather_send.h"

#include <kltcp20_status.h>

#include <vector>

#include "connection/connection_context.h"

namespace kltcp {

std::int32_t ConnectionGather::sendGather(std::span<const SendBuffer> buffers) {
    std::vector<WSABUF> list;
    list.reserve(buffers.size());
    for (const SendBuffer& buffer : buffers) {
        // Empty buffers add nothing to the stream.
        if (buffer.length == 0) continue;
        list.push_back({buffer.length, static_cast<char*>(const_cast<void*>(buffer.data))});
    }
    // The count passed is the number of non-empty buffers, not the number of buffers given.
    return connectionIo().sendBuffers(connection_, static_cast<std::uint32_t>(list.size()), list.data());
}

}  // namespace kltcp
