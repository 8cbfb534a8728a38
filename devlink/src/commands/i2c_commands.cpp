/*
 * Sends I2C command lists and reads I2C answer words. The head length looked up for the list's
 * first word sets how the request header splits the list into head and trailing data.
 */
#include "commands/i2c_commands.h"

#include <kltcp20_status.h>

#include "base/timeouts.h"
#include "commands/command_io.h"

namespace kltcp {

// Operation codes outside the listed ones yield 0.
std::uint16_t i2cHeadWords(std::uint16_t operationCode) {
    switch (operationCode) {
        case 1:
        case 3:
            return 2;
        case 2:
            return 3;
        case 4:
        case 6:
        case 7:
        case 8:
        case 9:
        case 13:
        case 14:
        case 15:
        case 18:
        case 19:
        case 20:
        case 21:
            return 4;
        case 5:
        case 10:
        case 11:
        case 12:
        case 16:
            return 5;
        case 17:
            return 6;
        default:
            return 0;
    }
}

std::int32_t i2cWriteCommand(CommandLink& link, const std::uint16_t* words, std::uint16_t count) {
    if (count == 0 || count > MaxI2cCommandWords) return KLTCP_ERR_RANGE;
    const std::uint16_t head = i2cHeadWords(words[0]);
    // An unknown operation gives a head of 0, so any non-empty list passes this check.
    if (count < head) return KLTCP_ERR_RANGE;
    // The length field counts the head words, and the third field gives the rest in bytes:
    // operation 2 with 5 words gives 8 + 6 = 14 and 4.
    RequestBuilder request(I2cWriteCommandCode, static_cast<std::uint16_t>(FrameHeaderSize + 2 * head),
                           2u * (count - head));
    // The whole list, head included, follows the header.
    request.raw(words, std::size_t{count} * 2);
    return sendRequest(link, request);
}

std::int32_t i2cReceiveBlock(CommandLink& link, std::uint16_t* buffer, std::uint16_t count) {
    // `count` words are 2 × count bytes, awaited with the response time-out plus 5000 ms.
    return link.receiveExact(buffer, 2u * count, timeoutPlus(link.responseTimeout(), I2cAnswerExtraMs));
}

}  // namespace kltcp
