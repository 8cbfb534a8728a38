// The exchange of the connection type (71) and attach identifier (72)
// commands: a request whose header carries a value and an inline text, and an
// answer whose fixed head ends with the length of a text that follows it.
//
// Request: u16 command; u16 header length 12 + T; u32 value; u32 T; the text
// with its terminator, where T is the text's length with the terminator when
// it has at most 511 characters, else 0 (no text; also for a missing text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/command_link.h"
#include "connection/frame_header.h"

namespace kltcp {

inline constexpr std::size_t RequestTextMax = 511;   // characters, without the terminator
inline constexpr std::uint32_t AnswerTextMax = 512;  // bytes

RequestBuilder textRequest(std::uint16_t command, std::uint32_t value, const char* text);

// Sends the request and receives the answer: `headSize` bytes into `answer`,
// the last four of them the text length, then that many bytes behind them
// (the caller's answer holds AnswerTextMax bytes there), all awaited with the
// response time-out. A text shorter than AnswerTextMax gets a terminator.
// 0; KLTCP_ERR_RANGE when the device announces more than AnswerTextMax bytes
// (the connection is given up, as the rest of the answer stays unread); a
// transfer status.
std::int32_t exchangeText(CommandLink& link, std::uint16_t command, std::uint32_t value, const char* text,
                          void* answer, std::size_t headSize);

// The text of a received answer up to its terminator: `textLength` as the
// device announced it, `text` the AnswerTextMax bytes behind the head.
std::string_view receivedText(const char* text, std::uint32_t textLength);

}  // namespace kltcp
