// A device connection as a byte stream: reads wait for data or the stop.
#pragma once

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
    int fd_;
    const StopSignal& stop_;
};

}  // namespace kvt::devsim
