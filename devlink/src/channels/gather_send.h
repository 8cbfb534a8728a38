// Several buffers handed to a connection in one gather send, so that a
// request header and the caller's data leave without being copied.
#pragma once

#include <cstdint>
#include <span>

namespace kltcp {

struct SendBuffer {
    const void* data;
    std::uint32_t length;
};

class GatherSender {
  public:
    virtual ~GatherSender() = default;
    // All bytes of all buffers, in order: 0 or a status code (the connection
    // is closed then).
    virtual std::int32_t sendGather(std::span<const SendBuffer> buffers) = 0;
};

// The gather send of one open connection of the process.
class ConnectionGather final : public GatherSender {
  public:
    explicit ConnectionGather(std::uint32_t connection) : connection_(connection) {}
    std::int32_t sendGather(std::span<const SendBuffer> buffers) override;

  private:
    std::uint32_t connection_;
};

}  // namespace kltcp
