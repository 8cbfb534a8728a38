// The fields behind the frame header of the file commands. The device path
// length P (terminator included) is the u16 at offset 8; the path ends at its
// first zero byte within those P bytes.
//   4096 write:   P, path                 header length 10 + P, data length = file size
//   4097 read:    P, path, offset (u32)   header length 14 + P, data length = bytes wanted
//   4098 version: P, pattern (16), path   header length 26 + P
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kvt::devsim {

inline constexpr size_t kVersionPatternSize = 16;

struct FileWriteFields {
    std::string path;
};
struct FileReadFields {
    std::string path;
    uint32_t offset = 0;
};
struct FileVersionFields {
    std::array<uint8_t, kVersionPatternSize> pattern{};
    std::string path;
};

// Nothing when the header length does not fit the path length or the path is empty.
std::optional<FileWriteFields> file_write_fields(std::span<const uint8_t> header);
std::optional<FileReadFields> file_read_fields(std::span<const uint8_t> header);
std::optional<FileVersionFields> file_version_fields(std::span<const uint8_t> header);

}  // namespace kvt::devsim
