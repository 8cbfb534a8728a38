// The two things the XML-RPC transport needs from a device session: one
// send of the framed request and one receive of what has arrived. The device
// link provides them for real sessions (device_link_channel.h); tests and
// fuzz targets hand in scripted pieces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace netvan {

class SessionChannel {
  public:
    virtual ~SessionChannel() = default;
    // Sends prefix and text in one gather send; 0 or the link's code.
    virtual std::int32_t sendFrame(std::string_view prefix, std::string_view text) = 0;
    // One receive of at most kReceiveChunkSize bytes appended to target; 0 or
    // the link's code (a failure leaves target as it was).
    virtual std::int32_t receiveChunk(std::string& target) = 0;
};

// Bytes of one receive, and its fixed time-out (not the profile's transfer
// time-out: the device may take long to execute a method).
inline constexpr std::uint32_t kReceiveChunkSize = 8192;
inline constexpr std::uint32_t kReceiveChunkTimeoutMs = 45000;

}  // namespace netvan
