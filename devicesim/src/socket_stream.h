// A device connection as a byte stream: reads wait for data or the stop.
// Small reads are served from a read-ahead buffer, so that a request header
// read field by field costs one socket call; large reads go straight into
// the caller's buffer.
#pragma once

#include <array>
#include <cstddef>

#include "kvt/devsim/byte_stream.h"
#include "stop_signal.h"

namespace kvt::devsim {

class SocketStream : public ByteStream {
  public:
    // Does not own `fd`: the TCP service closes it once the connection's thread is done.
    SocketStream(int fd, const StopSignal& stop) : fd_(fd), stop_(stop) {}

    long read_some(std::span<uint8_t> buffer) override;
    bool write_all(std::span<const uint8_t> data) override;
    void close() override;

  private:
    static constexpr size_t kReadAhead = 4096;

    // Whatever has arrived, up to buffer.size(), after waiting for at least a byte.
    long receive(std::span<uint8_t> buffer);

    int fd_;
    const StopSignal& stop_;
    std::array<uint8_t, kReadAhead> ahead_{};
    size_t ahead_at_ = 0;
    size_t ahead_end_ = 0;
};

}  // namespace kvt::devsim
