/*
 * Carries a session's bytes over the device link: a frame goes out as two buffers in one send
 * call, and answers come back one bounded receive at a time, appended to the caller's text.
 */
#include "xmlrpc_transport/device_link_channel.h"

#include <kltcp20.h>

#include <array>

namespace netvan {

std::int32_t DeviceLinkChannel::sendFrame(std::string_view prefix, std::string_view text) {
    // The link only reads the buffers; its interface takes them without const.
    const std::array<KLTCP_BUFFER, 2> buffers{
        KLTCP_BUFFER{static_cast<std::uint32_t>(prefix.size()), const_cast<char*>(prefix.data())},
        KLTCP_BUFFER{static_cast<std::uint32_t>(text.size()), const_cast<char*>(text.data())}};
    return NetSendMultipleBuffers(static_cast<std::uint32_t>(m_session), buffers.size(), buffers.data());
}

std::int32_t DeviceLinkChannel::receiveChunk(std::string& target) {
    std::array<char, kReceiveChunkSize> buffer;
    std::uint32_t received = 0;
    const std::int32_t status = NetReceive(static_cast<std::uint32_t>(m_session), buffer.data(), buffer.size(),
                                           &received, kReceiveChunkTimeoutMs);
    // On a failed receive the target is left unchanged and the link status is returned as it is.
    if (status != 0) return status;
    target.append(buffer.data(), received);
    return 0;
}

}  // namespace netvan
