// The latest requests a device received, byte for byte as they arrived: the
// header and the data that the command's handler read behind it. Tests look
// at them to see what a client sent. Thread-safe; every connection of the
// device adds to the same log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace kvt::devsim {

class RequestLog {
  public:
    static constexpr size_t kKept = 16;                     // requests kept, the oldest go first
    static constexpr size_t kMaxBytes = size_t{128} << 10;  // bytes kept of one request

    // A request starts with its header.
    void begin(std::span<const uint8_t> header);
    // Data the handler read behind the header of the latest request.
    void append(std::span<const uint8_t> data);

    // The latest request; empty when none came.
    std::vector<uint8_t> last() const;
    // The kept requests, oldest first.
    std::vector<std::vector<uint8_t>> recent() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::deque<std::vector<uint8_t>> requests_;
};

}  // namespace kvt::devsim
