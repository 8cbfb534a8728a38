/*
 * Holds the shared steps that commands build on: sending a built request, moving blocks in fixed
 * pieces, and reading small little-endian answers. Each step returns the first non-zero status it
 * gets, without retrying.
 */
#include "commands/command_io.h"

#include <kltcp20_status.h>

#include <algorithm>
#include <array>

namespace kltcp {

std::int32_t sendRequest(CommandLink& link, const RequestBuilder& request) {
    return link.send(request.bytes().data(), request.size());
}

// 20000 bytes go out as 8192, 8192 and 3616.
std::int32_t sendInPieces(CommandLink& link, const void* data, std::uint64_t length) {
    const auto* next = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
        const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, BlockPieceBytes));
        if (const std::int32_t status = link.send(next, piece); status != KLTCP_OK) return status;
        next += piece;
        length -= piece;
    }
    return KLTCP_OK;
}

std::int32_t receiveInPieces(CommandLink& link, void* buffer, std::uint64_t length) {
    // Whole pieces per call, so that the piece borders stay where they are.
    constexpr std::uint64_t LargestCall = std::uint64_t{BlockPieceBytes} * 0x10000;
    auto* next = static_cast<std::uint8_t*>(buffer);
    while (length > 0) {
        const auto part = static_cast<std::uint32_t>(std::min(length, LargestCall));
        if (const std::int32_t status =
                link.receivePieces(next, part, BlockPieceBytes, link.responseTimeout());
            status != KLTCP_OK) {
            return status;
        }
        next += part;
        length -= part;
    }
    return KLTCP_OK;
}

// On failure `value` keeps whatever it held before.
std::int32_t receiveU16(ByteSource& source, std::uint32_t timeoutMs, std::uint16_t& value) {
    std::array<std::uint8_t, 2> bytes{};
    if (const std::int32_t status = source.receiveExact(bytes.data(), 2, timeoutMs); status != KLTCP_OK) {
        return status;
    }
    value = readU16(bytes.data());
    return KLTCP_OK;
}

std::int32_t receiveI32(ByteSource& source, std::uint32_t timeoutMs, std::int32_t& value) {
    std::array<std::uint8_t, 4> bytes{};
    if (const std::int32_t status = source.receiveExact(bytes.data(), 4, timeoutMs); status != KLTCP_OK) {
        return status;
    }
    // The bits are reinterpreted, so 0xFFFFFFFF becomes -1.
    value = static_cast<std::int32_t>(readU32(bytes.data()));
    return KLTCP_OK;
}

std::int32_t receiveSignedAnswer(ByteSource& source, std::uint32_t timeoutMs) {
    std::uint16_t value = 0;
    if (const std::int32_t status = receiveU16(source, timeoutMs, value); status != KLTCP_OK) return status;
    // 0xFFFE becomes -2, so a negative device value and a failed transfer share the same return
    // channel.
    return static_cast<std::int16_t>(value);
}

}  // namespace kltcp
