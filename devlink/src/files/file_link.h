// Small steps shared by the file commands on a command link.
#pragma once

#include <cstdint>
#include <vector>

#include "base/timeouts.h"

#include "commands/command_link.h"
#include "files/file_transfer.h"

namespace kltcp {

// The response time-out and FileAnswerExtraMs, without wrapping.
inline std::uint32_t fileAnswerTimeout(CommandLink& link) {
    return timeoutPlus(link.responseTimeout(), FileAnswerExtraMs);
}

inline std::int32_t sendFileRequest(CommandLink& link, const std::vector<std::uint8_t>& request) {
    return link.send(request.data(), static_cast<std::uint32_t>(request.size()));
}

}  // namespace kltcp
