/*
 * Reads one request frame from a byte stream. read_request_header reads the fixed prefix, works
 * out the full header length and reads the rest. A Request then holds that header, logs it, and
 * reads the data behind it on demand. Each completed read is appended to the same log entry.
 */
#include "kvt/devsim/request.h"

namespace kvt::devsim {

// read_some may return fewer bytes than asked for, so the loop goes on until the buffer is full.
// On end or error it returns false with the buffer only partly filled.
bool read_exact(ByteStream& stream, std::span<uint8_t> buffer) {
    size_t done = 0;
    while (done < buffer.size()) {
        const long got = stream.read_some(buffer.subspan(done));
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

HeaderRead read_request_header(ByteStream& stream, std::vector<uint8_t>& header) {
    header.assign(kFramePrefixSize, 0);
    // The first byte tells a clean end between requests from a broken header.
    const long first = stream.read_some(std::span(header).first(1));
    // A zero read on the first byte means the peer closed between requests; a negative read means
    // the header is broken.
    if (first <= 0) return first == 0 ? HeaderRead::end_of_stream : HeaderRead::broken;
    if (!read_exact(stream, std::span(header).subspan(1))) return HeaderRead::broken;
    // The command is little-endian in bytes 0 and 1, and the header length is little-endian in
    // bytes 2 and 3; for example, bytes 0x20 0x00 give a length of 32.
    const uint16_t command = static_cast<uint16_t>(header[0] | (header[1] << 8));
    // The program command carries a field where others have their header
    // length: its frame is always 12 bytes.
    const size_t length = command == kProgramFrameCommand ? kProgramFrameSize : (header[2] | (header[3] << 8));
    // A length shorter than the prefix that was already read cannot describe this frame, so the
    // frame is broken.
    if (length < kFramePrefixSize) return HeaderRead::broken;
    header.resize(length);
    return read_exact(stream, std::span(header).subspan(kFramePrefixSize)) ? HeaderRead::complete
                                                                           : HeaderRead::broken;
}

Request::Request(std::vector<uint8_t> header, ByteStream& stream, AnswerWriter& answer, RequestLog* log)
    : header_(std::move(header)), stream_(stream), answer_(answer), log_(log) {
    if (log_ != nullptr) log_->begin(header_);
}

bool Request::read_data(std::span<uint8_t> buffer) {
    const bool complete = read_exact(stream_, buffer);
    if (complete && log_ != nullptr) log_->append(buffer);
    return complete;
}

// Reads a little-endian u32 from bytes 4 to 7, or 0 when the header is too short to hold it.
uint32_t Request::data_length() const {
    if (header_.size() < kFrameHeaderSize) return 0;
    return static_cast<uint32_t>(header_[4]) | static_cast<uint32_t>(header_[5]) << 8 |
           static_cast<uint32_t>(header_[6]) << 16 | static_cast<uint32_t>(header_[7]) << 24;
}

std::span<const uint8_t> Request::extra() const {
    // Only bytes past the frame header count as extra; a header of exactly that size has none.
    if (header_.size() <= kFrameHeaderSize) return {};
    return std::span(header_).subspan(kFrameHeaderSize);
}

}  // namespace kvt::devsim
