// A byte stream for unit tests: hands out its input in the pieces a test
// chooses (to imitate split TCP reads), records what is written, and can end
// with an error instead of a close. A Pause that records instead of waiting.
#pragma once

#include <cstring>
#include <deque>
#include <vector>

#include "kvt/devsim/byte_stream.h"
#include "request_frame.h"

namespace kvt::devsim::fakes {

class ScriptedStream : public ByteStream {
  public:
    // Each piece is handed out by its own read (split further when a read asks for less).
    void feed(std::vector<uint8_t> piece) { pieces_.push_back(std::move(piece)); }
    void feed_bytewise(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) feed({b});
    }
    void fail_reads_with(long code) { read_error_ = code; }

    long read_some(std::span<uint8_t> buffer) override {
        ++reads;
        if (closed) return -1;
        if (pieces_.empty()) return read_error_;
        auto& piece = pieces_.front();
        const size_t n = std::min(buffer.size(), piece.size());
        std::memcpy(buffer.data(), piece.data(), n);
        piece.erase(piece.begin(), piece.begin() + static_cast<long>(n));
        if (piece.empty()) pieces_.pop_front();
        return static_cast<long>(n);
    }
    bool write_all(std::span<const uint8_t> data) override {
        if (closed) return false;
        written.insert(written.end(), data.begin(), data.end());
        return true;
    }
    void close() override { closed = true; }

    std::vector<uint8_t> written;
    bool closed = false;
    int reads = 0;

  private:
    std::deque<std::vector<uint8_t>> pieces_;
    long read_error_ = 0;  // 0: the peer closed
};

class RecordingPause : public Pause {
  public:
    bool wait_ms(uint32_t milliseconds) override {
        waits.push_back(milliseconds);
        return !stopping;
    }
    std::vector<uint32_t> waits;
    bool stopping = false;
};

}  // namespace kvt::devsim::fakes
