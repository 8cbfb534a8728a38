// One framed request on a device connection and the writer of its answer.
//
// Every request starts with the command (u16) and the header length (u16: the
// whole header, these four bytes and any inline text or data included); most
// commands carry the data length (u32, in a unit the command defines) at
// offset 4 and their own fields from offset 8. The reader takes the whole
// header; what follows it is read by the command's handler, which knows how
// many bytes the data length stands for.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kvt/devsim/byte_stream.h"
#include "kvt/devsim/faults.h"
#include "kvt/devsim/request_log.h"

namespace kvt::devsim {

inline constexpr size_t kFramePrefixSize = 4;  // command, header length
inline constexpr size_t kFrameHeaderSize = 8;  // ... and the data length
// The program command (41) has a fixed 12-byte frame without a header length.
inline constexpr uint16_t kProgramFrameCommand = 41;
inline constexpr size_t kProgramFrameSize = 12;

enum class HeaderRead {
    complete,       // `header` holds header-length bytes
    end_of_stream,  // the peer closed between requests
    broken,         // closed or failed inside a header, or a header length below 4
};

// Reads the next request header into `header` (resized to the header length).
HeaderRead read_request_header(ByteStream& stream, std::vector<uint8_t>& header);

// Writes an answer with the device's faults applied: the answer is dropped,
// starts late, is cut short (and the connection closed) or has bytes inverted.
class AnswerWriter {
  public:
    AnswerWriter(ByteStream& stream, const FaultKnobs& faults, Pause& pause)
        : stream_(stream), faults_(faults), pause_(pause) {}

    // False once the connection is to end (write failure, cut, stop).
    bool write(std::span<const uint8_t> bytes);
    bool broken() const { return broken_; }

  private:
    ByteStream& stream_;
    FaultKnobs faults_;
    Pause& pause_;
    uint64_t written_ = 0;  // bytes of this answer so far, as the handler wrote them
    bool started_ = false;
    bool broken_ = false;
};

class Request {
  public:
    // `log`, when given, gets the header now and every piece of data read.
    Request(std::vector<uint8_t> header, ByteStream& stream, AnswerWriter& answer, RequestLog* log = nullptr);

    uint16_t command() const { return u16_at(0); }
    uint16_t header_length() const { return u16_at(2); }
    // The u32 at offset 4, or 0 for a header shorter than 8 bytes. Commands
    // that keep other fields there read them from header_bytes().
    uint32_t data_length() const;
    // The whole header as received (header_length() bytes).
    std::span<const uint8_t> header_bytes() const { return header_; }
    // The header bytes behind the first 8 (command fields, inline text).
    std::span<const uint8_t> extra() const;

    // Reads exactly buffer.size() bytes of what follows the header; false
    // when the connection ends first.
    bool read_data(std::span<uint8_t> buffer);
    AnswerWriter& answer() { return answer_; }

  private:
    uint16_t u16_at(size_t offset) const {
        return static_cast<uint16_t>(header_[offset] | (header_[offset + 1] << 8));
    }

    std::vector<uint8_t> header_;
    ByteStream& stream_;
    AnswerWriter& answer_;
    RequestLog* log_;
};

}  // namespace kvt::devsim
