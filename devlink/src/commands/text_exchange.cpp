/*
 * Builds requests that carry a value and an inline text, and receives their answers. exchangeText
 * sends textRequest's frame, then reads a fixed head whose last four bytes give the length of the
 * text behind it. receivedText later cuts that stored text at its terminator or at a length bound.
 */
#include "commands/text_exchange.h"

#include <kltcp20_status.h>

#include <algorithm>
#include <cstring>

#include "commands/command_io.h"

namespace kltcp {
namespace {

constexpr std::size_t TextRequestHeadSize = 12;

std::int32_t receiveTextAnswer(CommandLink& link, std::uint8_t* answer, std::size_t headSize) {
    const std::uint32_t timeout = link.responseTimeout();
    if (const std::int32_t status = link.receiveExact(answer, static_cast<std::uint32_t>(headSize), timeout);
        status != KLTCP_OK) {
        return status;
    }
    // With headSize 16, the length comes from answer bytes 12 to 15, so headSize must include the
    // length field.
    const std::uint32_t textLength = readU32(answer + headSize - sizeof(std::uint32_t));
    if (textLength > AnswerTextMax) {
        // The text left unread would put the stream out of step, so the connection is given up.
        link.abandon();
        return KLTCP_ERR_RANGE;
    }
    std::uint8_t* text = answer + headSize;
    if (const std::int32_t status = link.receiveExact(text, textLength, timeout); status != KLTCP_OK)
        return status;
    // A text of exactly 512 bytes fills the space and gets no terminator; receivedText bounds it
    // by length instead.
    if (textLength < AnswerTextMax) text[textLength] = '\0';
    return KLTCP_OK;
}

}  // namespace

RequestBuilder textRequest(std::uint16_t command, std::uint32_t value, const char* text) {
    const std::size_t length = text == nullptr ? RequestTextMax + 1 : strnlen(text, RequestTextMax + 1);
    // A null text or one of more than 511 characters gives T = 0; "abc" gives T = 4 and a header
    // length of 16.
    const std::uint32_t carried = length <= RequestTextMax ? static_cast<std::uint32_t>(length + 1) : 0;
    RequestBuilder request(command, static_cast<std::uint16_t>(TextRequestHeadSize + carried), value);
    request.u32(carried);
    if (carried != 0) request.raw(text, carried);
    return request;
}

std::string_view receivedText(const char* text, std::uint32_t textLength) {
    return {text, strnlen(text, std::min(textLength, AnswerTextMax))};
}

std::int32_t exchangeText(CommandLink& link, std::uint16_t command, std::uint32_t value, const char* text,
                          void* answer, std::size_t headSize) {
    if (const std::int32_t status = sendRequest(link, textRequest(command, value, text)); status != KLTCP_OK)
        return status;
    return receiveTextAnswer(link, static_cast<std::uint8_t*>(answer), headSize);
}

}  // namespace kltcp
