// Small steps shared by the file commands on a command link.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "commands/command_link.h"
#include "files/file_transfer.h"

namespace kltcp {

// The response time-out and FileAnswerExtraMs, without wrapping.
inline std::uint32_t fileAnswerTimeout(CommandLink& link) {
    const std::uint64_t timeout = std::uint64_t{link.responseTimeout()} + FileAnswerExtraMs;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(timeout, UINT32_MAX));
}

inline std::int32_t sendFileRequest(CommandLink& link, const std::vector<std::uint8_t>& request) {
    return link.send(request.data(), static_cast<std::uint32_t>(request.size()));
}

}  // namespace kltcp
