/*
 * Sends command 40 with eight identification values packed as 16-bit fields into its header, then
 * returns the device's signed answer.
 */
#include <kltcp20_status.h>

#include "commands/command_io.h"
#include "connection/frame_header.h"
#include "firmware/firmware.h"

namespace kltcp {
namespace {

constexpr std::uint16_t UpdateValidityCommand = 40;
constexpr std::size_t IdentificationValues = 8;
// The header is the frame header plus 2 bytes for each of the 8 values, 16 bytes more in all.
constexpr std::uint16_t UpdateValidityHeaderLength = FrameHeaderSize + 2 * IdentificationValues;

}  // namespace

std::int32_t askUpdateValidity(CommandLink& link, const std::int32_t* identification) {
    RequestBuilder request(UpdateValidityCommand, UpdateValidityHeaderLength, 0);
    for (std::size_t i = 0; i < IdentificationValues; ++i)
        request.u16(static_cast<std::uint16_t>(identification[i]));
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    return receiveSignedAnswer(link, link.responseTimeout());
}

}  // namespace kltcp
