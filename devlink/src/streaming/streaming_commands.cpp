/*
 * Builds the streaming commands, sends them over a command link and reads each answer: a request
 * frame carries the command code and fixed values, a list registration sends the list as a second
 * block, and each command then waits for the device's i32 result or, for activation, a 12-byte
 * answer.
 */
#include "streaming/streaming_commands.h"

#include <array>
#include <cstring>

#include "commands/command_io.h"
#include "commands/text_exchange.h"

namespace kltcp {
namespace {

// The attach answer struct has to match the layout exchangeText fills: a 16-byte head, then the
// text of up to AnswerTextMax bytes.
static_assert(offsetof(KLTCP_ATTACH_ANSWER, text) == AttachAnswerHead);
static_assert(sizeof(KLTCP_ATTACH_ANSWER) == AttachAnswerHead + AnswerTextMax);

constexpr std::uint16_t ListRequestHeader = 10;  // frame header and the value
// The frame header plus two u16 values, the once flag and the channel.
constexpr std::uint16_t PseudoChannelRequestHeader = 12;
constexpr std::uint16_t PseudoChannelOnce = 1;

std::uint16_t code(StreamingCommand command) {
    return static_cast<std::uint16_t>(command);
}

// The device's i32 result, or the transfer status.
std::int32_t receiveResult(CommandLink& link) {
    std::int32_t result = 0;
    const std::int32_t status = receiveI32(link, link.responseTimeout(), result);
    // A transfer failure takes precedence; only a completed receive passes on the device's result.
    return status != KLTCP_OK ? status : result;
}

// The header with `value`, the list as a second send, then the device's result.
std::int32_t registerList(CommandLink& link, StreamingCommand command, std::uint16_t value, const void* list,
                          std::uint32_t listBytes) {
    RequestBuilder request(code(command), ListRequestHeader, listBytes);
    request.u16(value);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    // The list goes out as its own send right after the header, whose data length is listBytes.
    if (const std::int32_t status = link.send(list, listBytes); status != KLTCP_OK) return status;
    return receiveResult(link);
}

}  // namespace

std::int32_t activate(CommandLink& link, std::uint32_t& port, std::uint32_t& mode) {
    // Set before anything is sent, so that any failure leaves both at 0xFFFFFFFF.
    port = 0xFFFFFFFFu;
    mode = 0xFFFFFFFFu;
    const RequestBuilder request(code(StreamingCommand::Activate), FrameHeaderSize, 0);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    std::array<std::uint8_t, 12> answer{};
    if (const std::int32_t status = link.receiveExact(answer.data(), answer.size(), link.responseTimeout());
        status != KLTCP_OK) {
        return status;
    }
    // The answer holds three u32 values: the result at offset 0, the port at 4 and the mode at 8.
    const auto result = static_cast<std::int32_t>(readU32(answer.data()));
    if (result == KLTCP_OK) {
        port = readU32(answer.data() + 4);
        mode = readU32(answer.data() + 8);
    }
    return result;
}

std::int32_t registerChannelList(CommandLink& link, std::uint16_t value, const void* list) {
    const std::uint16_t entries = readU16(static_cast<const std::uint8_t*>(list));
    // The count word plus 34 bytes per entry: 2 entries give 2 + 68 = 70 bytes; a u16 count cannot
    // overflow this.
    const auto listBytes = static_cast<std::uint32_t>(sizeof entries + ChannelEntryBytes * entries);
    return registerList(link, StreamingCommand::RegisterChannels, value, list, listBytes);
}

std::int32_t registerProcessVariables(CommandLink& link, std::uint16_t value, const std::uint32_t* list) {
    std::uint32_t entries = 0;
    std::memcpy(&entries, list, sizeof entries);
    // The data length must not wrap: it tells the device how much follows.
    if (entries > MaxProcessVariables) return KLTCP_ERR_RANGE;
    // Four bytes of count plus four per identifier: 3 identifiers give 16 bytes.
    const std::uint32_t listBytes = sizeof entries + sizeof(std::uint32_t) * entries;
    return registerList(link, StreamingCommand::RegisterProcessVariables, value, list, listBytes);
}

std::int32_t requestPseudoChannelOnce(CommandLink& link, std::uint16_t channel) {
    RequestBuilder request(code(StreamingCommand::RequestPseudoChannel), PseudoChannelRequestHeader, 0);
    request.u16(PseudoChannelOnce).u16(channel);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    return receiveResult(link);
}

std::int32_t getAttachId(CommandLink& link, KLTCP_ATTACH_ANSWER& answer, std::uint32_t value,
                         const char* text) {
    return exchangeText(link, code(StreamingCommand::AttachId), value, text, &answer, AttachAnswerHead);
}

}  // namespace kltcp
