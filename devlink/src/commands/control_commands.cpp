/*
 * Sends the reboot, reset and rack log-in requests and turns each answer into a status. The reboot
 * checks for a fixed acknowledgement word, the reset returns the device's 32-bit result directly,
 * and the log-in negates the device's signed 16-bit answer.
 */
#include "commands/control_commands.h"

#include <kltcp20_device_words.h>
#include <kltcp20_status.h>

#include <cstring>

#include "base/timeouts.h"
#include "commands/command_io.h"

namespace kltcp {

std::int32_t setReboot(CommandLink& link) {
    // The request is the frame header alone.
    const RequestBuilder request(static_cast<std::uint16_t>(ControlCommand::SetReboot), FrameHeaderSize, 0);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    std::uint16_t answer = 0;
    if (const std::int32_t status = receiveU16(link, link.responseTimeout(), answer); status != KLTCP_OK) {
        return status;
    }
    // Any other answer word fails, whatever its value.
    return answer == KLTCP_MARKER_WORD ? KLTCP_OK : KLTCP_ERR_ANSWER;
}

std::int32_t resetDevice(CommandLink& link, std::uint16_t value, std::uint32_t extraWaitMs) {
    // 10 bytes: the frame header and the 16-bit value.
    RequestBuilder request(static_cast<std::uint16_t>(ControlCommand::ResetDevice), 10, 0);
    request.u16(value);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    std::int32_t result = 0;
    if (const std::int32_t status = receiveI32(link, timeoutPlus(link.responseTimeout(), extraWaitMs), result);
        status != KLTCP_OK) {
        return status;
    }
    // The device's result is returned unchanged, so it shares the return value with transfer
    // statuses.
    return result;
}

std::int32_t rackLogIn(CommandLink& link, const char* rackName) {
    // strnlen looks at no more than 17 characters; a result of 17 means the name is too long.
    const std::size_t length = strnlen(rackName, MaxRackNameLength + 1);
    if (length > MaxRackNameLength) return KLTCP_ERR_RANGE;
    RequestBuilder request(static_cast<std::uint16_t>(ControlCommand::RackLogIn),
                           static_cast<std::uint16_t>(FrameHeaderSize + length), 0);
    // The name goes out without its terminating zero.
    request.raw(rackName, length);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    std::uint16_t answer = 0;
    if (const std::int32_t status = receiveU16(link, link.responseTimeout(), answer); status != KLTCP_OK) {
        return status;
    }
    // The answer is sign-extended and then negated: 0xFFFF gives 1, and 3 gives -3.
    return -static_cast<std::int32_t>(static_cast<std::int16_t>(answer));
}

}  // namespace kltcp
