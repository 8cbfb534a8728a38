// The reference of the file read benchmark: a plain TCP connection on
// loopback over which a server thread sends a block of bytes for every
// one-byte request.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

namespace kvt::bench {

class RawLoopback {
  public:
    explicit RawLoopback(std::vector<std::uint8_t> block);
    ~RawLoopback();
    RawLoopback(const RawLoopback&) = delete;
    RawLoopback& operator=(const RawLoopback&) = delete;

    bool ready() const { return client_ >= 0; }
    // One request and the whole block back into `buffer` (block-sized).
    bool fetch(std::vector<std::uint8_t>& buffer);

  private:
    void serve();

    std::vector<std::uint8_t> block_;
    int listener_ = -1;
    int client_ = -1;
    std::thread server_;
};

}  // namespace kvt::bench
