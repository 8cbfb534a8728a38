/*
 * Reads and changes the device's long name over a CommandLink, each function sending its request
 * before it awaits any answer. Reading copies a fixed 33-byte answer into the caller's buffer.
 * Changing sends the name inline with its terminator and returns the device's signed
 * acknowledgement.
 */
#include "commands/long_name_commands.h"

#include <kltcp20_status.h>

#include <array>
#include <cstring>

#include "base/timeouts.h"
#include "commands/command_io.h"

namespace kltcp {

std::int32_t getLongName(CommandLink& link, char* longName) {
    const RequestBuilder request(static_cast<std::uint16_t>(LongNameCommand::Read), FrameHeaderSize, 0);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    std::array<char, LongNameAnswerBytes> answer{};
    if (const std::int32_t status = link.receiveExact(answer.data(), answer.size(), link.responseTimeout());
        status != KLTCP_OK) {
        return status;
    }
    // The caller reads a text: a device that fills all 33 bytes must not leave it open.
    answer.back() = '\0';
    // The caller's buffer must hold LongNameAnswerBytes (33) bytes, because all of them are
    // copied, including any bytes after an earlier terminator.
    std::memcpy(longName, answer.data(), answer.size());
    return KLTCP_OK;
}

std::int32_t changeLongName(CommandLink& link, const char* longName) {
    // strnlen stops after 33 characters, so a longer name is rejected without reading further; a
    // 40-character name gives 33 > 32.
    const std::size_t length = strnlen(longName, MaxLongNameLength + 1);
    if (length > MaxLongNameLength) return KLTCP_ERR_RANGE;
    RequestBuilder request(static_cast<std::uint16_t>(LongNameCommand::Change),
                           static_cast<std::uint16_t>(FrameHeaderSize + length + 1), 0);
    // The length + 1 bytes carry the terminator, matching the header length of FrameHeaderSize +
    // length + 1.
    request.raw(longName, length + 1);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    return receiveSignedAnswer(link, timeoutPlus(link.responseTimeout(), AcknowledgeExtraMs));
}

}  // namespace kltcp
