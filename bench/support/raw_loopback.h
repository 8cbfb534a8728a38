// The reference of the transfer benchmarks: a plain TCP connection on
// loopback over which a server thread sends a block of bytes for every
// request of a fixed size (its contents do not matter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace kvt::bench {

class RawLoopback {
  public:
    explicit RawLoopback(std::vector<std::uint8_t> block, std::size_t requestBytes = 1);
    ~RawLoopback();
    RawLoopback(const RawLoopback&) = delete;
    RawLoopback& operator=(const RawLoopback&) = delete;

    bool ready() const { return client_ >= 0; }
    // One request and the whole block back into `buffer` (block-sized).
    bool fetch(std::vector<std::uint8_t>& buffer);

  private:
    void serve();

    std::vector<std::uint8_t> block_;
    std::size_t requestBytes_;
    int listener_ = -1;
    int client_ = -1;
    std::thread server_;
};

}  // namespace kvt::bench
