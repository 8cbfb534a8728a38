// Reading the fields of a request header and writing little-endian answers,
// for the memory command handlers.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kvt/devsim/dispatch.h"
#include "kvt/devsim/request.h"

namespace kvt::devsim::memory {

// The little-endian field at `at` of the header; nothing when the header ends first.
std::optional<uint16_t> header_u16(const Request& request, size_t at);
std::optional<uint32_t> header_u32(const Request& request, size_t at);

// Appends little-endian values.
class AnswerBytes {
  public:
    AnswerBytes& u16(uint16_t value);
    AnswerBytes& u32(uint32_t value);
    AnswerBytes& words(std::span<const uint16_t> values);
    AnswerBytes& bytes(std::span<const uint8_t> values);
    std::span<const uint8_t> view() const { return bytes_; }
    void clear() { bytes_.clear(); }

  private:
    std::vector<uint8_t> bytes_;
};

// Writes (part of) an answer: serve on, or close when the connection broke.
Next answer(Request& request, std::span<const uint8_t> bytes);

// Words as they travel: two bytes each, the low byte first.
void words_from_bytes(std::span<const uint8_t> bytes, std::span<uint16_t> words);
// Words in memory are already in that order on this (little-endian) host:
// blocks go out as they lie, without a copy.
std::span<const uint8_t> wire_bytes(std::span<const uint16_t> words);

}  // namespace kvt::devsim::memory
