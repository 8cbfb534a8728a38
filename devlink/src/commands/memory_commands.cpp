/*
 * Builds device memory requests and runs each exchange on a CommandLink in the order the device
 * expects: the request, then any outgoing data, then the awaited answer. Every addressed request
 * starts from addressed(), which puts the 32-bit address right after the frame header; a caller
 * may append one more field. readValue times its answer with the link's clock and may ask once
 * more. Block transfers move their data in pieces after the request. Each function returns at the
 * first status other than KLTCP_OK, and the rest of the exchange is then not done.
 */
#include "commands/memory_commands.h"

#include <kltcp20_status.h>

#include <array>
#include <cstring>

#include "base/timeouts.h"
#include "commands/command_io.h"

namespace kltcp {
namespace {

// 12 is the 8-byte frame header plus the 4-byte address; writeValue and getFifoHeader append a u16
// and pass 14 instead.
constexpr std::uint16_t AddressedHeaderLength = 12;  // frame header and the address

// dataLength is the block size in the command's own unit: words for ReadBlock and WriteBlock,
// 32-bit words for the dword reads, bytes for the arbiter block, and 0 for the rest.
RequestBuilder addressed(MemoryCommand command, std::uint16_t headerLength, std::uint32_t dataLength,
                         std::uint32_t address) {
    RequestBuilder request(static_cast<std::uint16_t>(command), headerLength, dataLength);
    request.u32(address);
    return request;
}

// The value is asked for again when its answer was slow, unless it is the
// status word and its first answer has bit 7 clear.
bool repeatSlowAnswer(std::uint32_t address, std::uint16_t firstAnswer) {
    // With address 0x500286, an answer of 0x0041 (bit 7 clear) gives false and the first answer
    // stands; an answer of 0x0080, or any other address, gives true.
    return !(address == RepeatExemptAddress && (firstAnswer & 0x80) == 0);
}

std::int32_t askValue(CommandLink& link, const RequestBuilder& request, std::uint16_t& value) {
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    return receiveU16(link, link.responseTimeout(), value);
}

}  // namespace

std::int32_t readValue(CommandLink& link, std::uint32_t address, std::uint16_t& value) {
    const RequestBuilder request = addressed(MemoryCommand::ReadValue, AddressedHeaderLength, 0, address);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    // The clock is read after the request has gone out, so only the wait for the answer counts
    // toward SlowValueAnswerMs.
    const std::uint32_t asked = link.clock().tickCount();
    std::uint16_t answer = 0;
    if (const std::int32_t status = receiveU16(link, link.responseTimeout(), answer); status != KLTCP_OK) {
        return status;
    }
    // The repeat sends the same request again, and its answer replaces the first one; it happens
    // at most once, with no time check on the second answer.
    if (link.clock().elapsedSince(asked) > SlowValueAnswerMs && repeatSlowAnswer(address, answer)) {
        if (const std::int32_t status = askValue(link, request, answer); status != KLTCP_OK) return status;
    }
    value = answer;
    return KLTCP_OK;
}

std::int32_t writeValue(CommandLink& link, std::uint32_t address, std::uint16_t value) {
    RequestBuilder request = addressed(MemoryCommand::WriteValue, 14, 0, address);
    request.u16(value);
    return sendRequest(link, request);
}

std::int32_t readBlock(CommandLink& link, std::uint32_t address, void* buffer, std::uint32_t words) {
    const RequestBuilder request = addressed(MemoryCommand::ReadBlock, AddressedHeaderLength, words, address);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    // The count is widened to 64 bits, so words * 2 cannot overflow for counts above 0x7FFFFFFF.
    return receiveInPieces(link, buffer, std::uint64_t{words} * 2);
}

std::int32_t writeBlock(CommandLink& link, std::uint32_t address, const void* data, std::uint32_t words,
                        std::uint32_t mode) {
    // The mode is checked before anything is sent, so a bad mode leaves the link untouched.
    if (mode < 1 || mode > 3) return KLTCP_ERR_ANSWER;
    const bool acknowledged = mode == WriteModeAcknowledged;
    const RequestBuilder request =
        addressed(acknowledged ? MemoryCommand::WriteBlockAcknowledged : MemoryCommand::WriteBlock,
                  AddressedHeaderLength, words, address);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    if (const std::int32_t status = sendInPieces(link, data, std::uint64_t{words} * 2); status != KLTCP_OK) {
        return status;
    }
    // Modes 1 and 3 get no answer, so KLTCP_OK here means only that the data left.
    if (!acknowledged) return KLTCP_OK;
    return receiveSignedAnswer(link, timeoutPlus(link.responseTimeout(), AcknowledgeExtraMs));
}

std::int32_t readDWordBlock(CommandLink& link, std::uint32_t address, void* buffer, std::uint32_t count) {
    const RequestBuilder request =
        addressed(count == 1 ? MemoryCommand::ReadDWord : MemoryCommand::ReadDWordBlock,
                  AddressedHeaderLength, count, address);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    // With a count of 0, neither data nor a status is awaited after the request.
    if (count == 0) return KLTCP_OK;
    if (const std::int32_t status = receiveInPieces(link, buffer, std::uint64_t{count} * 4);
        status != KLTCP_OK) {
        return status;
    }
    // The device's signed status follows the data and becomes the return value.
    return receiveSignedAnswer(link, link.responseTimeout());
}

std::int32_t writeArbiterBlock(CommandLink& link, std::uint32_t address, const void* data,
                               std::uint32_t length) {
    const RequestBuilder request =
        addressed(MemoryCommand::WriteArbiterBlock, AddressedHeaderLength, length, address);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    // Here length counts bytes, unlike the word counts of writeBlock.
    return sendInPieces(link, data, length);
}

std::int32_t getFifoHeader(CommandLink& link, std::uint32_t address, void* firstPart, void* secondPart,
                           std::uint16_t selector) {
    RequestBuilder request = addressed(MemoryCommand::GetFifoHeader, 14, 0, address);
    request.u16(selector);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;
    // The answer is a 2-byte status followed by 36 and 30 bytes, 68 bytes awaited in one piece.
    std::array<std::uint8_t, 2 + FifoHeaderFirstPartBytes + FifoHeaderSecondPartBytes> answer{};
    if (const std::int32_t status = link.receiveExact(answer.data(), answer.size(), link.responseTimeout());
        status != KLTCP_OK) {
        return status;
    }
    std::memcpy(firstPart, answer.data() + 2, FifoHeaderFirstPartBytes);
    std::memcpy(secondPart, answer.data() + 2 + FifoHeaderFirstPartBytes, FifoHeaderSecondPartBytes);
    // The leading 16-bit status is returned even when negative, after both parts are filled.
    return readI16(answer.data());
}

}  // namespace kltcp
