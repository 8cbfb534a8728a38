// The transfer steps the commands are built from: a request out, block data
// in and out in pieces, and the small fixed answers.
#pragma once

#include <bit>
#include <cstdint>

#include "commands/command_link.h"
#include "connection/frame_header.h"

namespace kltcp {

// Word and double-word blocks travel as they lie in the caller's memory; the
// wire is little-endian, so is every host this library is built for.
static_assert(std::endian::native == std::endian::little);

// Blocks are sent and received in pieces of at most this many bytes.
inline constexpr std::uint32_t BlockPieceBytes = 8192;

// Fixed extra times some answers are awaited beyond the response time-out.
inline constexpr std::uint32_t AcknowledgeExtraMs = 1500;
inline constexpr std::uint32_t ClusterPieceExtraMs = 4100;
inline constexpr std::uint32_t I2cAnswerExtraMs = 5000;

std::int32_t sendRequest(CommandLink& link, const RequestBuilder& request);
// `length` bytes in pieces of BlockPieceBytes.
std::int32_t sendInPieces(CommandLink& link, const void* data, std::uint64_t length);
// `length` bytes in pieces of BlockPieceBytes, each awaited with the response time-out.
std::int32_t receiveInPieces(CommandLink& link, void* buffer, std::uint64_t length);

// One little-endian answer value within `timeoutMs`.
std::int32_t receiveU16(ByteSource& source, std::uint32_t timeoutMs, std::uint16_t& value);
std::int32_t receiveI32(ByteSource& source, std::uint32_t timeoutMs, std::int32_t& value);
// A signed 16-bit answer, sign-extended: the status code of the transfer, or
// the device's value.
std::int32_t receiveSignedAnswer(ByteSource& source, std::uint32_t timeoutMs);

}  // namespace kltcp
