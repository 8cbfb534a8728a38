// The byte stream a request arrives on and its answer leaves by: a TCP
// connection in the simulator, a scripted buffer in unit tests.
#pragma once

#include <cstdint>
#include <span>

namespace kvt::devsim {

class ByteStream {
  public:
    virtual ~ByteStream() = default;
    // Reads 1..buffer.size() bytes; 0 when the peer closed, negative on an error
    // or when the service stops.
    virtual long read_some(std::span<uint8_t> buffer) = 0;
    // Writes all bytes; false when the connection failed.
    virtual bool write_all(std::span<const uint8_t> data) = 0;
    // Ends the connection in both directions; later reads and writes fail.
    virtual void close() = 0;
};

// Fills the whole buffer; false when the stream ends or fails first.
bool read_exact(ByteStream& stream, std::span<uint8_t> buffer);

// A wait that ends early when the service stops (so delays never hold up a stop).
class Pause {
  public:
    virtual ~Pause() = default;
    // Waits `milliseconds`; false when the service is stopping.
    virtual bool wait_ms(uint32_t milliseconds) = 0;
};

}  // namespace kvt::devsim
