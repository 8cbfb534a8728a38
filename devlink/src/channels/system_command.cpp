/*
 * Sends a system command as one buffer, the code and total length as little-endian 16-bit values
 * followed by the text, and then waits for the device's 4-byte result.
 */
#include "channels/system_command.h"

#include <kltcp20_status.h>

#include <vector>

#include "channels/answer_wait.h"
#include "commands/command_io.h"

namespace kltcp {

std::int32_t execSystemCommand(CommandLink& link, std::string_view text, std::int32_t& result,
                               std::uint32_t extraWaitMs) {
    std::vector<std::uint8_t> request;
    request.reserve(SystemCommandPrefixSize + text.size());
    // The total counts the 4-byte prefix as well, so a 10-character text gives 14, sent as the
    // bytes 14, 0.
    const auto total = static_cast<std::uint16_t>(SystemCommandPrefixSize + text.size());
    for (const std::uint16_t value : {SystemCommandCode, total}) {
        request.push_back(static_cast<std::uint8_t>(value));
        request.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    request.insert(request.end(), text.begin(), text.end());
    if (const std::int32_t status = link.send(request.data(), static_cast<std::uint32_t>(request.size()));
        status != KLTCP_OK) {
        return status;
    }
    // The return value is the transfer status; the device's own result arrives through `result`,
    // which is read only after the send has succeeded.
    return receiveI32(link, responseTimeoutPlus(link, extraWaitMs), result);
}

}  // namespace kltcp
