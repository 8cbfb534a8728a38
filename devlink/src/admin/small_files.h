// Small device files (flags and scripts) through type 12, answered by 13.
//
// Request, 88 + content length bytes: 4 device name (17), 21 mode (u16),
// 23 device path (64 bytes, at most 63 characters), 87 content with its zero
// byte (write only; otherwise just the zero byte). Answer, at least 74 bytes
// (read up to 360): 4 PC address, 8 result (i16), 10 the file's text, zero-terminated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "admin/admin_link.h"

namespace kltcp::admin {

enum class SmallFileMode : std::uint16_t { Write = 5, Read = 6, Delete = 7 };

inline constexpr std::size_t MaxSmallFilePath = 63;
inline constexpr std::size_t MaxSmallFileContent = 349;

// The request: 0, or KLTCP_ERR_ARG for a path above 63 characters or (write)
// content above 349. Content goes out in the write mode only.
std::int32_t buildSmallFileRequest(std::string_view device, std::uint16_t mode, std::string_view path,
                                   std::string_view content, Bytes& request);

extern const AnswerLayout SmallFileAnswer;

// The device's result (with the file's text in `text` for 0, when given), or
// a failure of the request (3 attempts of 1500 ms).
std::int32_t accessSmallFile(const AdminLink& link, std::uint16_t mode, std::string_view path,
                             std::string_view content, std::string* text = nullptr);

inline std::int32_t accessSmallFile(const AdminLink& link, SmallFileMode mode, std::string_view path,
                                    std::string_view content = {}, std::string* text = nullptr) {
    return accessSmallFile(link, static_cast<std::uint16_t>(mode), path, content, text);
}

}  // namespace kltcp::admin
