/*
 * Parses the fields that follow the frame header of the file commands. Each parser first reads the
 * path length P at offset 8. It accepts the header only when the header is exactly the command's
 * fixed part plus P bytes long. It then takes the path from its offset up to the first zero byte
 * within those P bytes. The read command adds the u32 offset right after the path, and the version
 * command copies the 16-byte pattern at offset 10 and reads the path behind it. A length mismatch,
 * P of zero or an empty path gives nothing.
 */
#include "file_request_fields.h"

#include <algorithm>
#include <cstring>

namespace kvt::devsim {
namespace {

constexpr size_t kPathLengthAt = 8;

uint32_t u32_at(std::span<const uint8_t> bytes, size_t at) {
    // Little-endian u32; the caller must make sure bytes at through at+3 exist.
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The path length P, when the header is exactly `fixed` + P bytes long.
std::optional<size_t> path_length(std::span<const uint8_t> header, size_t fixed) {
    // The two bytes of P must be present before they are read.
    if (header.size() < kPathLengthAt + 2) return std::nullopt;
    const size_t length = header[kPathLengthAt] | (header[kPathLengthAt + 1] << 8);
    // The exact length check rejects trailing or missing bytes; for a write with P = 5, the header
    // must be exactly 15 bytes.
    if (length == 0 || header.size() != fixed + length) return std::nullopt;
    return length;
}

std::optional<std::string> path_at(std::span<const uint8_t> header, size_t at, size_t length) {
    const auto field = header.subspan(at, length);
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    // A field whose first byte is zero is an empty path and is refused. A field without a zero
    // byte is taken whole.
    if (end == field.begin()) return std::nullopt;
    return std::string(field.begin(), end);
}

}  // namespace

std::optional<FileWriteFields> file_write_fields(std::span<const uint8_t> header) {
    const auto length = path_length(header, 10);
    if (!length) return std::nullopt;
    auto path = path_at(header, 10, *length);
    if (!path) return std::nullopt;
    return FileWriteFields{std::move(*path)};
}

std::optional<FileReadFields> file_read_fields(std::span<const uint8_t> header) {
    const auto length = path_length(header, 14);
    if (!length) return std::nullopt;
    auto path = path_at(header, 10, *length);
    if (!path) return std::nullopt;
    // The exact 14 + P length guarantees the four offset bytes at 10 + P exist.
    return FileReadFields{std::move(*path), u32_at(header, 10 + *length)};
}

std::optional<FileVersionFields> file_version_fields(std::span<const uint8_t> header) {
    const auto length = path_length(header, 10 + kVersionPatternSize);
    if (!length) return std::nullopt;
    auto path = path_at(header, 10 + kVersionPatternSize, *length);
    if (!path) return std::nullopt;
    FileVersionFields fields;
    std::memcpy(fields.pattern.data(), header.data() + 10, kVersionPatternSize);
    fields.path = std::move(*path);
    return fields;
}

}  // namespace kvt::devsim
